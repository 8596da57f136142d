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

std::optional<LibraryIndex> LibraryIndex::decode(const QByteArray& json) {
    // Qt's parser drops a raw U+FEFF that starts a string but keeps the escaped form. Those bytes can
    // stand only inside strings, or first as a byte-order mark, which the parser skips by itself.
    const QByteArrayView bom("\xEF\xBB\xBF");
    const qsizetype start = json.startsWith(bom) ? bom.size() : 0;
    const QByteArray text = json.left(start) + json.mid(start).replace(bom, QByteArrayView("\\ufeff"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue songs = object.value(QStringLiteral("songs"));
    const QJsonValue categories = object.value(QStringLiteral("categories"));
    if (!songs.isArray() || !categories.isArray()) return std::nullopt;

    LibraryIndex index;
    const QJsonArray songArray = songs.toArray();
    index.songs.reserve(songArray.size());
    for (const QJsonValue& value : songArray) {
        auto song = Song::fromJson(value);
        if (!song) return std::nullopt;
        index.songs.append(std::move(*song));
    }
    for (const QJsonValue& name : categories.toArray()) {
        if (!name.isString()) return std::nullopt;
        index.categories.append(name.toString());
    }
    return index;
}
