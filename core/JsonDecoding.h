// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// Strict reading of JSON objects: a required key that is missing or of another type is a
// decoding Error whose text names the key and what it belongs to ("in speaker"), never a
// half-filled value. Optional keys may be missing or null.
namespace JsonDecoding {

Error decodingError(const QString &message);

Result<QString> requiredString(const QJsonObject &object, const QString &key, const QString &context);
Result<bool> requiredBool(const QJsonObject &object, const QString &key, const QString &context);
// A whole number that fits in 64 bits; fractions are a type error.
Result<qint64> requiredInteger(const QJsonObject &object, const QString &key, const QString &context);
Result<QJsonArray> requiredArray(const QJsonObject &object, const QString &key, const QString &context);
Result<QJsonObject> requiredObject(const QJsonObject &object, const QString &key, const QString &context);

Result<std::optional<QString>> optionalString(const QJsonObject &object, const QString &key, const QString &context);
Result<std::optional<bool>> optionalBool(const QJsonObject &object, const QString &key, const QString &context);
Result<std::optional<QJsonArray>> optionalArray(const QJsonObject &object, const QString &key, const QString &context);
Result<std::optional<QJsonObject>> optionalObject(
    const QJsonObject &object, const QString &key, const QString &context);

// The object of a whole document, or the parser's own error text.
Result<QJsonObject> parseObject(const QByteArray &data, const QString &context);

} // namespace JsonDecoding
