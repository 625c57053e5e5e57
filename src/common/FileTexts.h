#pragma once
// Messages about files the user named, worded the same wherever they appear.

#include <QString>

// A file the user asked to write that did not reach the disk.
QString WriteFailedText(const QString& path);
// A file its reader refused (why names the file and what is wrong); the page
// and the device are as they were.
QString NotLoadedText(const QString& why);
// The status line after such a refusal: "Nothing loaded from x.varko".
QString NotLoadedStatus(const QString& path);
