#pragma once

#include <QVariant>
#include <optional>

// A missing value as SQL null: a typed null would reach the server as its default, 0.
template <typename T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// A null read back as a missing value.
template <typename T> std::optional<T> optionalOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.value<T>();
}
