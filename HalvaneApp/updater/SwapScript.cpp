// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/SwapScript.h"

#include <QProcess>

namespace SwapScript {

QString text()
{
    // Up to 100 probes 0.1 s apart (about 10 s), then go on regardless. mv -T so that a
    // BACKUP that could not be removed is never moved into; the new program is started in
    // its own session so it outlives this shell.
    return QStringLiteral(R"sh(PID=$1
STAGED=$2
TARGET=$3
CLEANUP=$4
BACKUP="$TARGET.previous"
i=0
while [ "$i" -lt 100 ]; do
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
rm -rf -- "$BACKUP"
if [ -e "$TARGET" ]; then
  mv -T -- "$TARGET" "$BACKUP" || exit 1
fi
if cp -R --preserve=mode,timestamps -- "$STAGED" "$TARGET"; then
  rm -rf -- "$BACKUP" "$CLEANUP"
  setsid "$TARGET/bin/halvane" </dev/null >/dev/null 2>&1 &
  exit 0
fi
rm -rf -- "$TARGET"
if [ -e "$BACKUP" ]; then
  mv -T -- "$BACKUP" "$TARGET"
fi
exit 1
)sh");
}

QStringList arguments(qint64 pid, const QString &staged, const QString &target, const QString &cleanup)
{
    return { QStringLiteral("-c"), text(), QStringLiteral("--"), QString::number(pid), staged, target, cleanup };
}

Result<void> launch(qint64 pid, const QString &staged, const QString &target, const QString &cleanup)
{
    QProcess shell;
    shell.setProgram(QStringLiteral("/bin/sh"));
    shell.setArguments(arguments(pid, staged, target, cleanup));
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    if (!shell.startDetached())
        return Error { ErrorDomain::other, 0, QStringLiteral("Couldn\u2019t start /bin/sh."), 0, {} };
    return {};
}

} // namespace SwapScript
