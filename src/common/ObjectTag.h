#pragma once
// The "tag" property of a control (buttons, pages): the number its shared
// click handler or its page tells it apart by.

class QObject;

int Tag(const QObject* o);  // 0 for none
void SetTag(QObject* o, int tag);
