// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

// The Ed25519 public keys (PEM) whose signatures the updater accepts. They are fixed when
// the program is built (the project's release key, plus HALVANE_EXTRA_TRUSTED_KEY at
// configure time); nothing at run time can add one.
namespace TrustedKeys {

QList<QByteArray> builtIn();

} // namespace TrustedKeys
