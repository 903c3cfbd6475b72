// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/UpdateRowTexts.h"

#include <QCoreApplication>

namespace UpdateRowTexts {

// Maps an updater state to the texts and flags of one row, with no state of its own: the result
// depends on the arguments and the installed translation. The switch picks the row by kind;
// release, percent and installsInPlace matter only in the cases that use them.
Row row(const AppUpdater::State &state, const QString &currentVersion, std::optional<int> downloadPercent,
    bool installsInPlace)
{
    using Kind = AppUpdater::StateKind;
    const QString current = QStringLiteral("v") + currentVersion;
    // Empty when the state carries no release. Unlike `current`, it gets no "v" here, because the
    // texts that use it bring their own.
    const QString release = state.release() ? state.release()->version.description() : QString();
    switch (state.kind()) {
    case Kind::Idle:
        return { QCoreApplication::translate("UpdateRowTexts", "Check for Updates\u2026"), current,
            QCoreApplication::translate("UpdateRowTexts", "Check GitHub Releases for a newer version of Halvane"), true,
            false };
    case Kind::Checking:
        return { QCoreApplication::translate("UpdateRowTexts", "Checking for Updates\u2026"), std::nullopt,
            QCoreApplication::translate("UpdateRowTexts", "Checking GitHub Releases\u2026"), false, false };
    case Kind::UpToDate:
        return { QCoreApplication::translate("UpdateRowTexts", "Up to Date"), current,
            QCoreApplication::translate("UpdateRowTexts", "Halvane %1 is the latest version").arg(current), true,
            false };
    case Kind::Available:
        // Without an in-place install the row stays pressable, but isAvailable is false, so it is
        // not drawn with the dot and the accent "Install".
        if (!installsInPlace)
            return { QCoreApplication::translate("UpdateRowTexts", "v%1 available").arg(release), std::nullopt,
                QCoreApplication::translate("UpdateRowTexts", "Open the release page of Halvane v%1").arg(release),
                true, false };
        return { QCoreApplication::translate("UpdateRowTexts", "Update to v%1").arg(release), std::nullopt,
            QCoreApplication::translate("UpdateRowTexts", "Download, verify, and install Halvane v%1").arg(release),
            true, true };
    case Kind::Downloading:
        // Only %1 is replaced in "%1%", so 42 gives "42%". With no percent known, the title stands
        // alone.
        return { QCoreApplication::translate("UpdateRowTexts", "Downloading v%1\u2026").arg(release),
            downloadPercent
                ? std::optional<QString>(QCoreApplication::translate("UpdateRowTexts", "%1%").arg(*downloadPercent))
                : std::nullopt,
            QCoreApplication::translate("UpdateRowTexts", "Downloading Halvane v%1\u2026").arg(release), false, false };
    case Kind::Installing:
        return { QCoreApplication::translate("UpdateRowTexts", "Installing Update\u2026"), std::nullopt,
            QCoreApplication::translate("UpdateRowTexts", "Installing update and relaunching Halvane\u2026"), false,
            false };
    case Kind::Error:
        // The trailing word follows the release URL: "Download" when there is one, else "Retry".
        // The tooltip is the state's own message, passed on untranslated here.
        return { QCoreApplication::translate("UpdateRowTexts", "Update Check Failed"),
            state.releaseURL() ? QCoreApplication::translate("UpdateRowTexts", "Download")
                               : QCoreApplication::translate("UpdateRowTexts", "Retry"),
            state.message(), true, false };
    }
    // Reached only by a kind without a case above. Leaving out a default lets compilers warn when
    // a new kind is not handled.
    return {};
}

QString installText()
{
    return QCoreApplication::translate("UpdateRowTexts", "Install");
}

} // namespace UpdateRowTexts
