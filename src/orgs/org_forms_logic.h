#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace db
{
class Connection;
}

namespace orgs
{

// A column of b_org_details known to the data dictionary, as the formula builders offer it.
struct TFormulafield {
    int Id = 0;
    QString FieldName;
    QString FieldTitle;
};

// The dictionary table id of b_org_details (0 when it is not described).
int orgDetailsTableId(db::Connection& a);
QList<TFormulafield> loadFormulaFields(db::Connection& a);

// Kind 1 translates a checksum (column names as they stand), any other kind an error rule
// ("inserted." before each column, the sex words to the server function). A blank source gives
// an empty text; an unknown title gives nullopt and the message naming it.
std::optional<QString> TranslateFormFormula(const QString& source, int kind,
                                            const QList<TFormulafield>& fields, QString* error);

// The checks before a form is posted; the Persian refusal or nullopt.
struct FormLayout {
    bool showInForm = false;
    bool byField = false;
    bool byBase = false;
    bool byCourse = false;
    int colField = 0;
    int rowField = 0;
};
std::optional<QString> checkFormLayout(const FormLayout& f);

// A field used as the class count of the letter rules must be one of the class-count columns.
std::optional<QString> checkRuleUse(int ruleUseId, const QString& columnName);

// Copies a form with its fields in one transaction and returns the copy's id.
int copyOrgForm(db::Connection& a, int formId);

} // namespace orgs
