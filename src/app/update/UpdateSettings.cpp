/*
 * Locates and reads an install's INI file of update settings from its [update] group. A file
 * naming neither a feed nor a key leaves updates off without a word. A file with a bad feed, key,
 * interval or flag is refused as a whole, with one WARN line naming the file and the problem.
 */
#include "app/update/UpdateSettings.h"

#include "core/Log.h"
#include "core/LogTexts.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

constexpr int kPublicKeyBytes = 32;

std::optional<UpdateSettings> refuse(const QString& path, const QString& why) {
    Log::warn(LogText::updateSettingsInvalid + path + QStringLiteral(": ") + why);
    return std::nullopt;
}

}  // namespace

QString UpdateSettings::pathFor(const QString& programDir) {
    // For programDir "/opt/tm/bin" this gives "/opt/tm/share/tundra-music/update.conf"; cleanPath
    // folds away "bin/..".
    return QDir::cleanPath(programDir + QStringLiteral("/../share/tundra-music/update.conf"));
}

std::optional<UpdateSettings> UpdateSettings::load(const QString& path) {
    if (!QFile::exists(path)) return std::nullopt;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("update"));
    const QString feedText = file.value(QStringLiteral("feed")).toString().trimmed();
    const QString keyText = file.value(QStringLiteral("publicKey")).toString().trimmed();
    // Only both empty means off; a file with just one of them falls through and is refused below,
    // an empty feed as an invalid address and an empty key as zero bytes.
    if (feedText.isEmpty() && keyText.isEmpty()) return std::nullopt;  // updates left unconfigured

    UpdateSettings settings;
    settings.feed = QUrl(feedText, QUrl::StrictMode);
    const QString scheme = settings.feed.scheme();
    if (!settings.feed.isValid() || settings.feed.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return refuse(path, QStringLiteral("feed 须为 http(s) 地址"));

    // Strict decoding: any character outside Base64 fails the whole key rather than being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(keyText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kPublicKeyBytes)
        return refuse(path, QStringLiteral("publicKey 须为 32 字节的 Ed25519 公钥（Base64）"));
    settings.publicKey = decoded.decoded;

    const QVariant hours = file.value(QStringLiteral("checkIntervalHours"));
    if (hours.isValid()) {
        bool ok = false;
        // Parsed from text, so "12" is accepted but "12.5", "0" or "-3" are refused; a missing key
        // keeps the 24-hour default.
        const int value = hours.toString().toInt(&ok);
        if (!ok || value < 1) return refuse(path, QStringLiteral("checkIntervalHours 须为正整数"));
        settings.checkInterval = std::chrono::hours(value);
    }
    // Only the exact texts "true" and "false" are accepted; a missing key reads as false.
    const QString tree = file.value(QStringLiteral("selfContainedTree"), QStringLiteral("false")).toString();
    if (tree != QLatin1String("true") && tree != QLatin1String("false"))
        return refuse(path, QStringLiteral("selfContainedTree 须为 true 或 false"));
    settings.selfContainedTree = tree == QLatin1String("true");
    return settings;
}
