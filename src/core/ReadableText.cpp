/*
 * Cuts a text at its character or line bound, whichever comes first, and marks the cut with dots.
 */
#include "core/ReadableText.h"

#include <algorithm>

QString readableText(const QString &text, qsizetype limit, qsizetype lines) {
    qsizetype cut = std::min(limit, text.size());
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < cut; ++i) {
        // With lines = 2, "a\nb\nc" becomes "a\nb...".
        if (text[i] == u'\n' && ++breaks == lines) {
            cut = i;
            break;
        }
    }
    if (cut == text.size())
        return text;
    // Never leave half of a surrogate pair behind.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("...");
}
