// A small store for the settings the program keeps under their registry names, in one INI file
// in the user's config folder.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace velmorix {

inline const QString kOfflinePath = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\GlobalUserOffline");
inline const QString kInlineVideosPath =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main\\Display Inline Videos");
inline const QString kInlineImagesPath =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main\\Display Inline Images");
inline const QString kBackgroundSoundsPath =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main\\Play_Background_Sounds");
inline const QString kLoaderVersionPath =
    QStringLiteral("HKLM\\Software\\Microsoft\\Internet Explorer\\Version");

// The two value types the store knows, by their registry names.
inline const QString kRegDword = QStringLiteral("REG_DWORD"); // a number
inline const QString kRegText = QStringLiteral("REG_SZ");     // a text

class Registry {
public:
    // The stored value; an invalid QVariant when it is missing or the store cannot be read (or is
    // not a plain file of at most 1 MiB).
    static QVariant RegRead(const QString &strPath);
    // Stores strValue under strPath with type kRegDword or kRegText.
    // False when the store could not be written (and, when the store itself was the trouble, why in
    // strWhy); the store is then as it was. A store that is not a plain file of at most 1 MiB is
    // neither read nor written.
    static bool RegWrite(const QString &strPath, const QVariant &value, const QString &strType,
                         QString *strWhy = nullptr);
    // The store's file.
    static QString storePath();
    // Replaces the loader's version value (tests); std::nullopt restores it, an invalid QVariant
    // makes it unreadable.
    static void setLoaderVersionForTest(std::optional<QVariant> value);
};

} // namespace velmorix
