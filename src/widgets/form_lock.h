#pragma once

class DataSet;
class QWidget;

namespace foundation
{

// A before-insert, -edit, -delete and -post handler that cancels the action, saying that the
// window is only for reading (its rules are the administrator's).
void AbortEdit(DataSet& dataSet);

// Makes a form read-only: its actions are disabled and each of its data sets (children of the
// form) cancels every insert, edit, delete and post with AbortEdit's message.
void LockFormReadOnly(QWidget* form);
// True when `widget` or a window it lies in was locked: what a form writes without a data set
// (a chart, a dialog of choices) asks this.
bool IsFormLocked(const QWidget* widget);

} // namespace foundation
