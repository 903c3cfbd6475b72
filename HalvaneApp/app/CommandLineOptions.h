// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The whole command line, read once with QCommandLineParser: long options with their value
// after a space or an "=", short -h and -v. An unknown option or a stray argument is an
// error (status 2), and so is a value that cannot be used; nothing starts then.
struct CommandLineOptions {
    enum class Mode { tray, probe, renderPreview, help, version };

    // --help, then --version, then --probe, then --render-preview; else the tray.
    Mode mode = Mode::tray;
    // Set when the command line cannot run: the line after "halvane: ", exit status 2.
    std::optional<QString> error;
    bool demo = false;
    // Every --speaker's address, in order; only dotted IPv4 text gets here.
    QStringList speakers;
    // The first --render-preview's directory, verbatim; "preview-shots" when it is last.
    QString previewDirectory;
    // The first --inspect-popover's directory, verbatim; "inspect-shots" when it is last.
    std::optional<QString> inspectDirectory;
    // --event-port N: the port events are received on (1…65535); unset: the setting decides.
    std::optional<quint16> eventPort;
    // --verbose: diagnostics on standard error (the probe keeps them back otherwise).
    bool verbose = false;

    bool operator==(const CommandLineOptions &) const = default;

    // `arguments` is the whole vector, the program path first.
    static CommandLineOptions parse(const QStringList &arguments);

    // What --help prints: usage, run modes, options (help2man reads it for the man page).
    // The developer tools are accepted but not listed.
    static QString helpText();
    // What --version prints: "Halvane X.Y.Z".
    static QString versionText();
    // The two lines on standard error for `error`.
    static QString errorText(const QString &error);
};
