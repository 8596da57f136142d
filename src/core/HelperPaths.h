#pragma once

#include "core/AppError.h"

#include <QString>
#include <QStringList>

#include <optional>

// Finds the executables of the receiver's helper programs. The search folders, in order: the folder
// named by TUNDRA_MUSIC_HELPER_DIR when it is set and not empty; libexec/tundra-music beside the
// program's bin folder (install and build trees have the same shape).
namespace HelperPaths {

inline constexpr char overrideVariable[] = "TUNDRA_MUSIC_HELPER_DIR";

class HelperError : public AppError {
public:
    enum class Kind { notFound };

    static HelperError notFound(QString program, QStringList searchedDirs);

    Kind kind() const { return kind_; }
    const QString& program() const { return program_; }
    const QStringList& searchedDirs() const { return searchedDirs_; }
    // Names the program and lists every searched folder.
    QString description() const override { return localizedDescription().text(); }
    LocalizedText localizedDescription() const override;

private:
    HelperError(Kind kind, QString program, QStringList searchedDirs);

    Kind kind_;
    QString program_;
    QStringList searchedDirs_;
};

// The first executable regular file named `program` in the search folders of the running program.
std::optional<QString> path(const QString& program);
// The same, or throws HelperError::notFound listing the folders searched.
QString require(const QString& program);

// The same for a program whose executable lies in `binDir`.
std::optional<QString> path(const QString& program, const QString& binDir);
QString require(const QString& program, const QString& binDir);
QStringList searchDirs(const QString& binDir);  // read afresh on every call

}  // namespace HelperPaths
