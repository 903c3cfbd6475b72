// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonDecoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace JsonDecoding {

namespace {

// Reads typed values out of JSON objects and reports what is wrong in words. The public functions
// for required and optional keys are thin wrappers that give read an expected type name, a check
// and a conversion; read does the lookup and builds the errors. The required ones pass the result
// through unwrap to shed the inner optional. parseObject comes first in use, turning bytes into
// the object that the others query, and `context` serves only to name the place in messages.
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// The two-argument arg() replaces both markers in one pass, so a key that itself contains "%2" is
// left as it is.
Error missing(const QString &key, const QString &context)
{
    return decodingError(QStringLiteral("Missing key \"%1\" in %2.").arg(key, context));
}

Error mistyped(const QString &key, const QString &context, const QString &expected, const QJsonValue &found)
{
    // A number under "name" reads: Expected a string for key "name" in release asset, found a
    // number.
    return decodingError(
        QStringLiteral("Expected %1 for key \"%2\" in %3, found %4.").arg(expected, key, context, typeName(found)));
}

// Looks the key up; nullopt for missing (and, when allowNull, for null).
template <typename T, typename Check, typename Convert>
Result<std::optional<T>> read(const QJsonObject &object, const QString &key, const QString &context,
    const QString &expected, bool required, Check check, Convert convert)
{
    const auto it = object.constFind(key);
    // Null counts as absent for an optional key only. For a required key it goes on to the check
    // and is reported as mistyped, "found null", not as missing.
    if (it == object.constEnd() || (!required && it->isNull())) {
        if (required) return missing(key, context);
        return std::optional<T> {};
    }
    // The check has to precede the conversion, because QJsonValue's converters return a default
    // such as an empty string or false on a wrong type, which would hide the error.
    if (!check(*it)) return mistyped(key, context, expected, *it);
    return std::optional<T> { convert(*it) };
}

// Takes only results of read with `required` true: there a success always holds a value, since
// absence is already an error. With `required` false the optional could be empty and must not be
// dereferenced.
template <typename T> Result<T> unwrap(Result<std::optional<T>> r)
{
    if (!r) return r.error();
    return std::move(*std::move(r).value());
}

// Judges the value, not its spelling: 3.0 is whole and passes, 3.5 does not. The range test keeps
// the later cast to qint64 defined; the lower bound, -2^63, fits and is included.
bool isInteger(const QJsonValue &v)
{
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    // 2^63 is the first value that does not fit in a signed 64-bit integer.
    return std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

} // namespace

// Each error made in this file is built here, with the same domain and a code of 0, so only the
// message tells them apart.
Error decodingError(const QString &message)
{
    return Error { ErrorDomain::decoding, 0, message, 0, {} };
}

Result<QString> requiredString(const QJsonObject &o, const QString &key, const QString &context)
{
    return unwrap(read<QString>(
        o, key, context, QStringLiteral("a string"), true, [](const QJsonValue &v) { return v.isString(); },
        [](const QJsonValue &v) { return v.toString(); }));
}

Result<bool> requiredBool(const QJsonObject &o, const QString &key, const QString &context)
{
    return unwrap(read<bool>(
        o, key, context, QStringLiteral("a boolean"), true, [](const QJsonValue &v) { return v.isBool(); },
        [](const QJsonValue &v) { return v.toBool(); }));
}

Result<qint64> requiredInteger(const QJsonObject &o, const QString &key, const QString &context)
{
    // Goes through a double, which is exact for whole numbers up to 2^53; beyond that neighbours
    // merge, so 9007199254740993 becomes 9007199254740992.
    return unwrap(read<qint64>(o, key, context, QStringLiteral("a whole number"), true, isInteger,
        [](const QJsonValue &v) { return static_cast<qint64>(v.toDouble()); }));
}

Result<QJsonArray> requiredArray(const QJsonObject &o, const QString &key, const QString &context)
{
    return unwrap(read<QJsonArray>(
        o, key, context, QStringLiteral("an array"), true, [](const QJsonValue &v) { return v.isArray(); },
        [](const QJsonValue &v) { return v.toArray(); }));
}

Result<QJsonObject> requiredObject(const QJsonObject &o, const QString &key, const QString &context)
{
    return unwrap(read<QJsonObject>(
        o, key, context, QStringLiteral("an object"), true, [](const QJsonValue &v) { return v.isObject(); },
        [](const QJsonValue &v) { return v.toObject(); }));
}

// The Result tells whether the key was acceptable, the optional inside it whether it was there. A
// value of the wrong type is an error, never nullopt.
Result<std::optional<QString>> optionalString(const QJsonObject &o, const QString &key, const QString &context)
{
    return read<QString>(
        o, key, context, QStringLiteral("a string"), false, [](const QJsonValue &v) { return v.isString(); },
        [](const QJsonValue &v) { return v.toString(); });
}

Result<std::optional<bool>> optionalBool(const QJsonObject &o, const QString &key, const QString &context)
{
    return read<bool>(
        o, key, context, QStringLiteral("a boolean"), false, [](const QJsonValue &v) { return v.isBool(); },
        [](const QJsonValue &v) { return v.toBool(); });
}

// An empty array counts as present, so it gives a filled optional, unlike a missing or null key.
Result<std::optional<QJsonArray>> optionalArray(const QJsonObject &o, const QString &key, const QString &context)
{
    return read<QJsonArray>(
        o, key, context, QStringLiteral("an array"), false, [](const QJsonValue &v) { return v.isArray(); },
        [](const QJsonValue &v) { return v.toArray(); });
}

Result<std::optional<QJsonObject>> optionalObject(const QJsonObject &o, const QString &key, const QString &context)
{
    return read<QJsonObject>(
        o, key, context, QStringLiteral("an object"), false, [](const QJsonValue &v) { return v.isObject(); },
        [](const QJsonValue &v) { return v.toObject(); });
}

Result<QJsonObject> parseObject(const QByteArray &data, const QString &context)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    // Tested before isObject(), since a failed parse leaves a null document that would otherwise
    // be reported as "not a JSON object", without the offset.
    if (parseError.error != QJsonParseError::NoError)
        return decodingError(QStringLiteral("The %1 is not valid JSON: %2 at offset %3.")
                                 .arg(context, parseError.errorString())
                                 .arg(parseError.offset));
    // Valid JSON with another top level, such as [1], ends here.
    if (!doc.isObject()) return decodingError(QStringLiteral("The %1 is not a JSON object.").arg(context));
    return doc.object();
}

} // namespace JsonDecoding
