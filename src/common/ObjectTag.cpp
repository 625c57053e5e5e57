#include "ObjectTag.h"

#include <QObject>
#include <QVariant>

int Tag(const QObject* o) {
  return o ? o->property("tag").toInt() : 0;
}

void SetTag(QObject* o, int tag) {
  if (o) o->setProperty("tag", tag);
}
