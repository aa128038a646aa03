// The folders the program keeps for itself under a user's folder (the session's, the page cache's):
// made and opened one level at a time without following a symbolic link, so a link put in their
// place can neither send the program's files elsewhere nor have another folder's mode changed.
#pragma once

#include <QString>
#include <QStringList>

namespace velmorix {

// Makes base/parts[0]/parts[1]/... where missing (base itself as QDir::mkpath would) and gives each
// of the parts mode 0700. An empty string when all of them are there as plain folders; else one
// line saying which is not ("the folder X is a symbolic link").
QString makePrivateFolders(const QString &strBase, const QStringList &parts);

// True when the name is a symbolic link (the link itself, whatever it points at).
bool isSymbolicLink(const QString &strPath);

} // namespace velmorix
