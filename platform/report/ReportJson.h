/*
 * Declares the JSON helpers for drawing attributes, where readers return a checked value or throw
 * Malformed.
 */
#pragma once

// Reading and writing the parts that templates and prepared reports share.

#include "ReportTemplate.h"

#include <QJsonArray>
#include <QJsonObject>

namespace morvane::report::json {

// Carries no detail of which value failed, so the catcher has to supply any message.
struct Malformed
{
};

QString kindName(ObjectKind kind);
QJsonArray array(const QJsonObject &o, const char *key, int size = -1);
double number(const QJsonValue &v);
double positive(const QJsonValue &v);
QString text(const QJsonObject &o, const char *key);
QRectF rect(const QJsonObject &o);

QJsonObject drawingToJson(ObjectKind kind, const QString &text, const ReportFont &font, TextAlign align,
                          bool frame, double frameWidth, double radius, const QByteArray &picture);
// *font is read as well as written: its family and size serve as defaults.
void drawingFromJson(const QJsonObject &o, ObjectKind *kind, QString *text, ReportFont *font,
                     TextAlign *align, bool *frame, double *frameWidth, double *radius, QByteArray *picture);

} // namespace morvane::report::json
