/*
 * Wraps the SQLite C interface: TSqliteDb owns one connection and creates TSqliteStatement
 * objects, each owning one prepared statement that is finalized when destroyed or overwritten by a
 * move. A statement that failed to prepare holds no handle, and Step on it returns SQLITE_MISUSE.
 * ErrorCode and ErrorText report the connection's last failure, or the open failure when there is
 * no connection.
 */
#include "runs/SqliteDb.h"

#include <QFile>
#include <sqlite3.h>

TSqliteStatement::~TSqliteStatement()
{
    sqlite3_finalize(FStatement);
}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& aOther) noexcept
{
    if (this != &aOther) {
        sqlite3_finalize(FStatement);
        FStatement = aOther.FStatement;
        aOther.FStatement = nullptr;
    }
    return *this;
}

void TSqliteStatement::Bind(int aIndex, qint64 aValue)
{
    sqlite3_bind_int64(FStatement, aIndex, aValue);
}

void TSqliteStatement::Bind(int aIndex, const QString& aText)
{
    const QByteArray utf8 = aText.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this method returns.
    sqlite3_bind_text(FStatement, aIndex, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void TSqliteStatement::BindBlob(int aIndex, const QByteArray& aBytes)
{
    // Copied by SQLite: an empty array still binds an empty blob, never NULL.
    sqlite3_bind_blob64(FStatement, aIndex, aBytes.isEmpty() ? "" : aBytes.constData(), sqlite3_uint64(aBytes.size()),
                        SQLITE_TRANSIENT);
}

QByteArray TSqliteStatement::Blob(int aColumn) const
{
    const void* data = sqlite3_column_blob(FStatement, aColumn);
    // SQLite gives a null pointer both for NULL and for a zero-length blob; both come back as an
    // empty array.
    return data ? QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(FStatement, aColumn)) : QByteArray();
}

void TSqliteStatement::BindNull(int aIndex)
{
    sqlite3_bind_null(FStatement, aIndex);
}

int TSqliteStatement::Step()
{
    return FStatement ? sqlite3_step(FStatement) : SQLITE_MISUSE;
}

void TSqliteStatement::Reset()
{
    sqlite3_reset(FStatement);
}

qint64 TSqliteStatement::Int(int aColumn) const
{
    return sqlite3_column_int64(FStatement, aColumn);
}

QString TSqliteStatement::Text(int aColumn) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, aColumn));
    // Passing the byte count keeps embedded zero bytes in the text.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(FStatement, aColumn)) : QString();
}

bool TSqliteStatement::IsNull(int aColumn) const
{
    return sqlite3_column_type(FStatement, aColumn) == SQLITE_NULL;
}

TSqliteDb::~TSqliteDb()
{
    Close();
}

bool TSqliteDb::Open(const QString& aFileName, bool bWrite, bool bCreate)
{
    Close();
    FOpenError.clear();
    int flags = bWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (bWrite && bCreate)
        flags |= SQLITE_OPEN_CREATE;
    // No URI names, no shared cache: a plain file of this process.
    flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const QByteArray name = QFile::encodeName(aFileName);
    // NOMUTEX leaves the connection unserialized, so a connection shared between threads needs a
    // lock of its own, as the page reader keeps.
    const int rc = sqlite3_open_v2(name.constData(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle whose message is more precise than the code's
        // text. The handle is closed either way, so FDb stays null.
        FOpenError = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(FDb);
        FDb = nullptr;
        return false;
    }
    // Extended codes make Step and the other calls return the precise failure; SQLITE_ROW and
    // SQLITE_DONE are unaffected.
    sqlite3_extended_result_codes(FDb, 1);
    // A busy file (another program reading it) is waited for briefly.
    sqlite3_busy_timeout(FDb, 2000);
    return true;
}

void TSqliteDb::Close()
{
    if (FDb) {
        // close_v2 keeps the connection alive until statements still open are finalized, so
        // destroying a TSqliteDb before its statements does not fail.
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
}

bool TSqliteDb::Exec(const char* aSql)
{
    return FDb && sqlite3_exec(FDb, aSql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

TSqliteStatement TSqliteDb::Prepare(const char* aSql)
{
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite the statement is kept and reused many times.
    if (!FDb || sqlite3_prepare_v3(FDb, aSql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return TSqliteStatement();
    }
    return TSqliteStatement(statement);
}

qint64 TSqliteDb::QueryInt(const char* aSql, qint64 aDefault)
{
    TSqliteStatement statement = Prepare(aSql);
    if (statement.IsValid() && statement.Step() == SQLITE_ROW)
        return statement.Int(0);
    return aDefault;
}

int TSqliteDb::ErrorCode() const
{
    return FDb ? sqlite3_extended_errcode(FDb) : SQLITE_CANTOPEN;
}

QString TSqliteDb::ErrorText() const
{
    return FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : FOpenError;
}
