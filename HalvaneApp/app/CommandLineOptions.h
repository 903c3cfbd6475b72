#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The whole command line, read once. Every option is a whole argument, matched
// case-sensitively; there are no "=" forms or abbreviations. Arguments that are neither an
// option nor an option's value are ignored (and named in `unknown`).
struct CommandLineOptions {
    enum class Mode { tray, probe, renderPreview, help, version };

    // --help, then --version, then --probe, then the first --render-preview; else the tray.
    Mode mode = Mode::tray;
    // Set when the command line cannot run (a bad --speaker); the process exits with status 2.
    std::optional<QString> error;
    bool demo = false;
    // Every --speaker's address, in order; only dotted IPv4 text gets here.
    QStringList speakers;
    // The argument after the first --render-preview, verbatim; "preview-shots" when it is last.
    QString previewDirectory;
    // The argument after the first --inspect-popover, verbatim; "inspect-shots" when it is last.
    std::optional<QString> inspectDirectory;
    // --event-port N: the port events are received on (1…65535); unset: the setting decides.
    std::optional<quint16> eventPort;
    // --verbose: diagnostics on standard error (the probe keeps them back otherwise).
    bool verbose = false;
    QStringList unknown;

    bool operator==(const CommandLineOptions &) const = default;

    // `arguments` is the whole vector, the program path first.
    static CommandLineOptions parse(const QStringList &arguments);

    // What --help prints: usage, run modes, options (help2man reads it for the man page).
    static QString helpText();
    // What --version prints: "Halvane X.Y.Z".
    static QString versionText();
    // The one warning line about ignored arguments; empty when there are none.
    QString unknownWarning() const;
};
