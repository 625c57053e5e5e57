#pragma once
// Messages about files the user named, worded the same wherever they appear.

#include <QString>

// A file the user asked to write that did not reach the disk.
QString WriteFailedText(const QString& path);
