// Feeds arbitrary text to the parser, the executor and the dump reader. Any
// failure other than a DbError, and any crash, hang or sanitizer report, is
// a bug.
#include "emulator/execution/Cursor.h"
#include "emulator/storage/DumpReader.h"
#include "emulator/execution/Executor.h"
#include "emulator/sql/Parser.h"
#include "engine/DbError.h"

#include <cstddef>
#include <cstdint>

namespace {

const char *const fixture = R"(CREATE USER U IDENTIFIED BY p;
CREATE TABLE P(ID NUMBER(38),N NVARCHAR2(5),D DATE,F FLOAT(30),R LONG RAW,CONSTRAINT PK_P PRIMARY KEY (ID));
INSERT INTO P(ID,N,D,F,R) VALUES(1,'a',TO_DATE('2024-01-31 12:00:00','YYYY-MM-DD HH24:MI:SS'),1.5,'0A');
CREATE TABLE C(ID NUMBER(38),PID NUMBER(38),CONSTRAINT PK_C PRIMARY KEY (ID,PID));
INSERT INTO C(ID,PID) VALUES(1,1);
ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (PID) REFERENCES P(ID);
CREATE UNIQUE INDEX ONE ON C('1');
CREATE SEQUENCE S;
CREATE OR REPLACE TRIGGER T BEFORE INSERT ON P FOR EACH ROW
BEGIN SELECT S.NEXTVAL INTO :NEW.ID FROM DUAL; END;
/
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace dbu::emulator;
    static const Database base = loadScript(QString::fromUtf8(fixture), QStringLiteral("fixture"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        Database db = base;
        Statement st = parseStatement(text);
        if (std::holds_alternative<SelectStmt>(st)) {
            auto cursor = Executor(db, Executor::Mode::Client).open(st);
            for (int i = 0; i < 100 && !cursor->atEnd(); ++i)
                cursor->next();
            (void)cursor->rowCount();
        } else {
            Executor(db, Executor::Mode::Client).execute(st);
        }
    } catch (const dbu::DbError &) {
    }
    try {
        (void)loadScript(text, QStringLiteral("input"));
    } catch (const dbu::DbError &) {
    }
    return 0;
}
