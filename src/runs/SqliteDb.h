#pragma once
// A thin owner of one SQLite connection and its prepared statements, with the
// errors as texts. Only the run files use it.

#include <QByteArray>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class TSqliteStatement {
public:
    TSqliteStatement() = default;
    TSqliteStatement(sqlite3_stmt* aStatement) : FStatement(aStatement) {}
    ~TSqliteStatement();
    TSqliteStatement(TSqliteStatement&& aOther) noexcept : FStatement(aOther.FStatement) { aOther.FStatement = nullptr; }
    TSqliteStatement& operator=(TSqliteStatement&& aOther) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    bool IsValid() const { return FStatement != nullptr; }
    // Parameters count from 1. Texts go in as UTF-8.
    void Bind(int aIndex, qint64 aValue);
    void Bind(int aIndex, const QString& aText);
    void BindNull(int aIndex);
    void BindBlob(int aIndex, const QByteArray& aBytes);
    // SQLITE_ROW (100), SQLITE_DONE (101) or an error code.
    int Step();
    void Reset();  // ready for the next row, bindings kept until bound again
    // Columns count from 0.
    qint64 Int(int aColumn) const;
    QString Text(int aColumn) const;
    bool IsNull(int aColumn) const;
    QByteArray Blob(int aColumn) const;

private:
    sqlite3_stmt* FStatement = nullptr;
};

class TSqliteDb {
public:
    TSqliteDb() = default;
    ~TSqliteDb();
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    // Opens an existing file (bCreate: or creates it), read-only unless bWrite.
    bool Open(const QString& aFileName, bool bWrite, bool bCreate);
    void Close();
    bool IsOpen() const { return FDb != nullptr; }

    bool Exec(const char* aSql);  // one or more statements without results
    TSqliteStatement Prepare(const char* aSql);
    // One whole number, e.g. of a pragma; aDefault when there is no row or an error.
    qint64 QueryInt(const char* aSql, qint64 aDefault = -1);

    int ErrorCode() const;        // the extended code of the last failure
    QString ErrorText() const;    // the last failure, as SQLite words it

private:
    sqlite3* FDb = nullptr;
    QString FOpenError;
};
