/*
 * Converts a LibraryIndex to and from one JSON object with a "songs" and a "categories" array.
 * Decoding rejects the whole text only when it is not a JSON object or lacks either array.
 * Otherwise each unreadable song or category is skipped, the readable ones keep their order, and
 * each skipped entry is reported through `dropped`.
 */
#include "library/LibraryIndex.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray LibraryIndex::encode() const {
    QJsonArray songArray;
    for (const Song& song : songs) songArray.append(song.toJson());
    const QJsonObject object{
        {QStringLiteral("songs"), songArray},
        {QStringLiteral("categories"), QJsonArray::fromStringList(categories)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {

// Builds the label for a dropped song, such as "songs[3] Music/a.mp3" when the entry is an object
// with a string relativePath, and just "songs[3]" otherwise.
QString describeSong(qsizetype position, const QJsonValue& value) {
    QString text = QStringLiteral("songs[") + QString::number(position) + QLatin1Char(']');
    const QJsonValue path = value.toObject().value(QStringLiteral("relativePath"));
    if (path.isString()) text += QLatin1Char(' ') + path.toString();
    return text;
}

}  // namespace

std::optional<LibraryIndex> LibraryIndex::decode(const QByteArray& json, QStringList* dropped) {
    // Qt's parser drops a raw U+FEFF that starts a string but keeps the escaped form. Those bytes can
    // stand only inside strings, or first as a byte-order mark, which the parser skips by itself.
    const QByteArrayView bom("\xEF\xBB\xBF");
    const qsizetype start = json.startsWith(bom) ? bom.size() : 0;
    const QByteArray text = json.left(start) + json.mid(start).replace(bom, QByteArrayView("\\ufeff"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A top-level array is valid JSON but still no index.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue songs = object.value(QStringLiteral("songs"));
    const QJsonValue categories = object.value(QStringLiteral("categories"));
    if (!songs.isArray() || !categories.isArray()) return std::nullopt;

    LibraryIndex index;
    const QJsonArray songArray = songs.toArray();
    index.songs.reserve(songArray.size());
    for (qsizetype i = 0; i < songArray.size(); ++i) {
        const QJsonValue value = songArray.at(i);
        if (auto song = Song::fromJson(value))
            index.songs.append(std::move(*song));
        else if (dropped)
            dropped->append(describeSong(i, value));
    }
    const QJsonArray categoryArray = categories.toArray();
    // A category that is not a string, such as a number at position 2, is reported as
    // "categories[2]".
    for (qsizetype i = 0; i < categoryArray.size(); ++i) {
        if (categoryArray.at(i).isString())
            index.categories.append(categoryArray.at(i).toString());
        else if (dropped)
            dropped->append(QStringLiteral("categories[") + QString::number(i) + QLatin1Char(']'));
    }
    return index;
}
