#pragma once
// What a comparison needs of a run file: its rule names, and per URL its
// status and its values per rule. Read with one query per table, without the
// settings, the log or the result columns a restore builds.

#include <QString>
#include <QStringList>
#include <vector>

struct TRunPage {
    int Num = 0;
    QString URL;
    bool Finished = false;  // the run has its result
    int Outcome = 0;        // TURLTaskResult
    int ErrorCode = 0;
    std::vector<QStringList> Values;  // per rule by position; filled for finished pages

    bool Ok() const;
    QString StatusText() const;  // the response-code column's text; empty when not finished
};

struct TRunValues {
    QString FileName;
    QStringList RuleNames;        // by position
    std::vector<TRunPage> Pages;  // by number
    // The run finished and hid the pages that gave no value: its grid lacks
    // them and numbers the rest again.
    bool HidesEmpty = false;
};

// False with the reason (translated, without the file's name) when the file
// is not a readable run.
bool ReadRunValues(const QString& aFileName, TRunValues& aRun, QString& aError);
