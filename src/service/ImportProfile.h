#pragma once

#include <QString>
#include <optional>

// The import type of the point-of-sale and back-office imports.
enum class ImportProfile {
    withMovements,    // registrations plus sales, entries, cash, finance
    withoutMovements, // registrations only
};

// The text the import service receives under `import_profile`.
inline QString importProfileWireText(ImportProfile profile) {
    return profile == ImportProfile::withMovements ? QStringLiteral("with_movements")
                                                   : QStringLiteral("without_movements");
}

// The profile named by a wire text; nullopt for any other text.
inline std::optional<ImportProfile> importProfileFromWireText(const QString &text) {
    if (text == u"with_movements")
        return ImportProfile::withMovements;
    if (text == u"without_movements")
        return ImportProfile::withoutMovements;
    return std::nullopt;
}
