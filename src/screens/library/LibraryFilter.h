#pragma once

#include <QHashFunctions>
#include <QString>

// The sidebar selection of the library screen: which songs the song list shows.
class LibraryFilter {
public:
    enum class Kind { all, local, recorded, category, artist, album };

    static LibraryFilter all() { return LibraryFilter(Kind::all); }
    static LibraryFilter local() { return LibraryFilter(Kind::local); }
    static LibraryFilter recorded() { return LibraryFilter(Kind::recorded); }
    static LibraryFilter category(const QString& name) { return LibraryFilter(Kind::category, name); }
    static LibraryFilter artist(const QString& name) { return LibraryFilter(Kind::artist, name); }
    static LibraryFilter album(const QString& name) { return LibraryFilter(Kind::album, name); }

    Kind kind() const { return kind_; }
    // The payload of category, artist and album; empty for the other three.
    const QString& name() const { return name_; }

    // The fixed titles are looked up on every read, so they follow a change of language.
    QString title() const;

    friend bool operator==(const LibraryFilter&, const LibraryFilter&) = default;

private:
    explicit LibraryFilter(Kind kind, QString name = {}) : kind_(kind), name_(std::move(name)) {}

    Kind kind_;
    QString name_;
};

inline size_t qHash(const LibraryFilter& filter, size_t seed = 0) noexcept {
    return qHashMulti(seed, int(filter.kind()), filter.name());
}
