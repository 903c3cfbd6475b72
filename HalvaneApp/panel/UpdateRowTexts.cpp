#include "panel/UpdateRowTexts.h"

namespace UpdateRowTexts {

Row row(const AppUpdater::State &state, const QString &currentVersion, std::optional<int> downloadPercent)
{
    using Kind = AppUpdater::StateKind;
    const QString current = QStringLiteral("v") + currentVersion;
    const QString release = state.release() ? state.release()->version.description() : QString();
    switch (state.kind()) {
    case Kind::Idle:
        return { QStringLiteral("Check for Updates\u2026"), current,
            QStringLiteral("Check GitHub Releases for a newer version of Halvane"), true, false };
    case Kind::Checking:
        return { QStringLiteral("Checking for Updates\u2026"), std::nullopt,
            QStringLiteral("Checking GitHub Releases\u2026"), false, false };
    case Kind::UpToDate:
        return { QStringLiteral("Up to Date"), current,
            QStringLiteral("Halvane ") + current + QStringLiteral(" is the latest version"), true, false };
    case Kind::Available:
        return { QStringLiteral("Update to v") + release, std::nullopt,
            QStringLiteral("Download, verify, and install Halvane v") + release, true, true };
    case Kind::Downloading:
        return { QStringLiteral("Downloading v") + release + QStringLiteral("\u2026"),
            downloadPercent ? std::optional<QString>(QString::number(*downloadPercent) + u'%') : std::nullopt,
            QStringLiteral("Downloading Halvane v") + release + QStringLiteral("\u2026"), false, false };
    case Kind::Installing:
        return { QStringLiteral("Installing Update\u2026"), std::nullopt,
            QStringLiteral("Installing update and relaunching Halvane\u2026"), false, false };
    case Kind::Error:
        return { QStringLiteral("Update Check Failed"),
            state.releaseURL() ? QStringLiteral("Download") : QStringLiteral("Retry"), state.message(), true, false };
    }
    return {};
}

QString installText()
{
    return QStringLiteral("Install");
}

} // namespace UpdateRowTexts
