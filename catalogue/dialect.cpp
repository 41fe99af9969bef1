#include "catalogue/dialect.h"

#include "common/failure.h"

QDateTime Dialect::timeOf(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toUTC();
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a time").arg(value.toString()));
    return time.toUTC();
}
