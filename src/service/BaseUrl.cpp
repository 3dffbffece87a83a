/*
 * Normalises base URL text in two ways, which differ on repeated trailing slashes and on empty
 * input.
 */
#include "service/BaseUrl.h"

#include "BuildSettings.h"

QString oneSlashBaseUrl(const QString &fieldText) {
    QString url = fieldText.trimmed();
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString allSlashesBaseUrl(const QString &fieldText) {
    QString url = fieldText.trimmed();
    // Text of slashes alone, such as "//", is emptied here and so gets the default below.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    if (url.isEmpty())
        return QString::fromUtf8(build_settings::defaultBaseUrl);
    return url;
}
