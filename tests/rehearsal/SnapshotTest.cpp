#include "rehearsal/Snapshot.h"

#include "emulator/catalog/Dictionary.h"
#include "emulator/storage/DumpReader.h"
#include "engine/DbError.h"
#include "engine/Session.h"
#include "support/fixtures/StandInDb.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace dbu::rehearsal {
namespace {

using test::openStandIn;
using test::smallDump;
using test::StandInDb;

// Everything the dictionary says of a database, and every row, as sorted
// lines: two databases are equal when these are.
QStringList contents(const QString &dumpPath)
{
    const emulator::Database db = emulator::loadDump(dumpPath);
    QStringList lines;
    for (const char *view : {"USER_TABLES", "USER_TAB_COLUMNS", "USER_CONSTRAINTS", "USER_CONS_COLUMNS",
                             "USER_INDEXES", "USER_IND_COLUMNS", "USER_IND_EXPRESSIONS", "USER_SEQUENCES",
                             "USER_TRIGGERS", "USER_OBJECTS"}) {
        const auto v = emulator::dictionaryView(db, QString::fromLatin1(view));
        for (const emulator::Row &r : v->rows) {
            QStringList fields;
            for (const emulator::Value &x : r)
                fields << x.toText();
            // The view's name leads the line, so that a row missing from one view cannot be made
            // up for by an equal row of another.
            lines << QString::fromLatin1(view) + u' ' + fields.join(u'|');
        }
    }
    // The views above describe structure; the tables' own rows are read straight from the loaded
    // database, each line led by its table's name.
    for (const auto &[name, t] : db.tables)
        for (const emulator::Row &r : t.rows) {
            QStringList fields;
            for (const emulator::Value &x : r)
                fields << x.toText();
            lines << name + u' ' + fields.join(u'|');
        }
    // Sorting makes the order of rows and objects irrelevant. Equal rows stay as repeated lines,
    // so a lost or doubled duplicate still shows as a difference.
    lines.sort();
    return lines;
}

// The members depend on their order: path is initialised from dir, so dir must be declared first.
// The temporary folder is removed with the Snap, so a test must keep the Snap for as long as it
// reads the file at path.
struct Snap {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("snapshot.sql"));
    SnapshotInfo info;
};

// The choice of row tables has three forms: no value leaves it to takeSnapshot, an empty set means
// every table of the source, and any other set is passed on as given. The set is taken by value,
// so filling it in leaves the caller's constant empty.
std::unique_ptr<Snap> snapshotOf(const StandInDb &source, std::optional<QSet<QString>> rowTables,
                                 std::int64_t limit = defaultRowLimit)
{
    auto snap = std::make_unique<Snap>();
    std::unique_ptr<Session> live = source.connect();
    // The source dump is loaded a second time, apart from the live session, to learn its user and
    // the names of its tables.
    const emulator::Database db = emulator::loadDump(source.path());
    if (rowTables && rowTables->isEmpty())
        for (const auto &[name, t] : db.tables)
            rowTables->insert(name);
    snap->info = takeSnapshot(*live, {db.user, QStringLiteral("Emulator ") + source.path(), snap->path, limit,
                                      rowTables, openStandIn, {}});
    return snap;
}

// Empty on purpose: snapshotOf turns it into the full list of tables. It differs from
// std::nullopt, and it has this meaning in snapshotOf, not necessarily in takeSnapshot.
const QSet<QString> allTables{};

TEST(Snapshot, DemoRoundTripHoldsEveryObjectAndRowAndOnlyReadsTheSource)
{
    const StandInDb demo = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    const QString before = demo.dumpText();
    const auto snap = snapshotOf(demo, allTables);
    EXPECT_EQ(contents(snap->path), contents(demo.path()));
    EXPECT_TRUE(snap->info.cut.empty());
    EXPECT_TRUE(snap->info.notHeld.empty());
    EXPECT_EQ(demo.dumpText(), before);
    // An unchanged dump would not reveal a statement that happened to change nothing, so the
    // journal is checked as well: it may hold connects and opened SELECTs, nothing else.
    for (const QString &line : demo.journal())
        EXPECT_TRUE(line.startsWith(QLatin1String("connect ")) || line.startsWith(QLatin1String("open SELECT ")))
            << line.toStdString();
    const SnapshotInfo again = readSnapshotInfo(snap->path);
    EXPECT_EQ(again.source, snap->info.source);
    EXPECT_EQ(again.rowTables, snap->info.rowTables);
}

// The column types and constraints real schemas of the application hold. A
// check the stand-in cannot evaluate is copied as written and named as not
// enforced, so that the steps on its table are uncertain.
TEST(Snapshot, ASchemaOfEveryTypeAndConstraintRoundTrips)
{
    // The values are picked to expose a lost detail. VC's ten letters take 20 bytes in UTF-8, so
    // they fit 10 CHAR but not 10 BYTE. CODE is x'y, which TRANSLATE turns into y'y, so CK_T_CODE
    // would refuse the row if it were enforced. K_ONE_ROW indexes a constant, which gives the
    // index an expression instead of a column and lets K hold one row at most.
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE T(C CHAR(5),NC NCHAR(3),V VARCHAR(10),VC VARCHAR2(10 CHAR),VB VARCHAR2(10 BYTE),"
        "I INTEGER PRIMARY KEY,NS NUMBER(*,0),NEG NUMBER(5,-2),D DECIMAL(10,2),S SMALLINT,F FLOAT(20),DT DATE,"
        "TS TIMESTAMP,CL CLOB,NCL NCLOB,B BLOB,R RAW(8),L LONG,"
        "CODE NVARCHAR2(5) CONSTRAINT UQ_T_CODE UNIQUE,QTY NUMBER(38) DEFAULT 0 NOT NULL CONSTRAINT CK_T_QTY CHECK (QTY >= 0));\n"
        "CREATE TABLE K(ID NUMBER(38),T_I NUMBER(38) CONSTRAINT FK_K_T REFERENCES T(I) ON DELETE CASCADE,"
        "T_SET NUMBER(38),CONSTRAINT PK_K PRIMARY KEY (ID),"
        "CONSTRAINT FK_K_SET FOREIGN KEY (T_SET) REFERENCES T(I) ON DELETE SET NULL);\n"
        "ALTER TABLE T ADD CONSTRAINT CK_T_CODE CHECK (TRANSLATE(CODE, 'x', 'y') <> 'y''y');\n"
        "INSERT INTO T(C,NC,V,VC,VB,I,NS,NEG,D,S,F,DT,TS,CL,NCL,B,R,L,CODE,QTY) VALUES('ab','Жж','v','ЖЖЖЖЖЖЖЖЖЖ','b',"
        "7,8,12345,0.5,-3,1.25,TO_DATE('2024-02-29 13:14:15','YYYY-MM-DD HH24:MI:SS'),"
        "TO_DATE('2024-03-01 00:00:01','YYYY-MM-DD HH24:MI:SS'),'long text','ннн',NULL,'0A0B','long','x''y',3);\n"
        "INSERT INTO K(ID,T_I,T_SET) VALUES(1,7,7);\n"
        "CREATE UNIQUE INDEX K_ONE_ROW ON K('1');\n"
        "CREATE SEQUENCE SEQ_K START WITH 42;\n"
        "CREATE OR REPLACE TRIGGER TR_K BEFORE INSERT ON K FOR EACH ROW\n"
        "BEGIN SELECT SEQ_K.NEXTVAL INTO :NEW.ID FROM DUAL; END;\n/\n"))};
    const auto snap = snapshotOf(db, allTables);
    // TR_K is created after K's row. If it fired while the copy loads, the row's ID would be 42
    // instead of 1 and SEQ_K would have moved on, and both would show here.
    EXPECT_EQ(contents(snap->path), contents(db.path()));
    // An ASSERT, since the lines below index the list. The check comes first, then the columns in
    // table order: the TIMESTAMP and the BLOB are named, while the other types pass without a
    // note.
    ASSERT_EQ(snap->info.notHeld.size(), 3u);
    EXPECT_EQ(snap->info.notHeld[0].object, "CK_T_CODE");
    EXPECT_EQ(snap->info.notHeld[0].table, "T");
    EXPECT_EQ(snap->info.notHeld[0].reason, "a check the stand-in cannot evaluate: kept, not enforced");
    EXPECT_EQ(snap->info.notHeld[1].object, "T.TS");
    EXPECT_EQ(snap->info.notHeld[2].object, "T.B");
}

// Keys enforced by indexes that were there before them: an older index of
// another name, one with more columns, unique ones of the key's columns in
// the key's order and in another. Foreign keys refer to such keys.
TEST(Snapshot, KeysOnIndexesThatWereThereBeforeKeepThoseIndexes)
{
    // Each index is created before the key that uses it, and that order matters: a key that finds
    // no fitting index gets one of its own. PK_X uses IX_X_ID, UQ_X_VW on (V,W) uses UX_X_WV on
    // (W,V), PK_Y uses the leading column of IX_Y_ID_CODE, and UQ_Y_CODE uses UX_Y_CODE.
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE X(ID NUMBER(38),V NUMBER(38),W NUMBER(38));\n"
        "INSERT INTO X(ID,V,W) VALUES(1,2,3);\n"
        "CREATE INDEX IX_X_ID ON X(ID);\n"
        "ALTER TABLE X ADD CONSTRAINT PK_X PRIMARY KEY (ID);\n"
        "CREATE UNIQUE INDEX UX_X_WV ON X(W,V);\n"
        "ALTER TABLE X ADD CONSTRAINT UQ_X_VW UNIQUE (V,W);\n"
        "CREATE TABLE Y(ID NUMBER(38),CODE VARCHAR2(5));\n"
        "INSERT INTO Y(ID,CODE) VALUES(1,'a');\n"
        "CREATE INDEX IX_Y_ID_CODE ON Y(ID,CODE);\n"
        "ALTER TABLE Y ADD CONSTRAINT PK_Y PRIMARY KEY (ID);\n"
        "CREATE UNIQUE INDEX UX_Y_CODE ON Y(CODE);\n"
        "ALTER TABLE Y ADD CONSTRAINT UQ_Y_CODE UNIQUE (CODE);\n"
        "CREATE TABLE Z(X_ID NUMBER(38) CONSTRAINT FK_Z_X REFERENCES X(ID),"
        "Y_ID NUMBER(38) CONSTRAINT FK_Z_Y REFERENCES Y(ID));\n"
        "INSERT INTO Z(X_ID,Y_ID) VALUES(1,1);\n"))};
    const auto snap = snapshotOf(db, allTables);
    // A copy that created the keys first would hold extra indexes named after them, and the lines
    // from USER_INDEXES would differ.
    EXPECT_EQ(contents(snap->path), contents(db.path()));
    EXPECT_TRUE(snap->info.notHeld.empty());
}

// Every attribute of a sequence and its position come back, a used-up one
// used up. A cached one near its end is named: the live one may still hold
// cached numbers the copy does not, and the inserts its trigger serves are
// uncertain.
TEST(Snapshot, SequencesRoundTripWithEveryAttribute)
{
    // The 28-digit and longer values do not fit a 64-bit integer, so they must travel as exact
    // decimals. S_USED_UP starts at 4 with a maximum of 3: its position lies past its end.
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE T(ID NUMBER(38));\nCREATE TABLE W(ID NUMBER(38));\n"
        "CREATE SEQUENCE S_BIG NOCACHE START WITH 9999999999999999999999999990;\n"
        "CREATE SEQUENCE S_CACHED_END MAXVALUE 30 START WITH 25;\n"
        "CREATE SEQUENCE S_CYCLE MINVALUE 0 MAXVALUE 99 INCREMENT BY 3 CYCLE CACHE 5 ORDER START WITH 30;\n"
        "CREATE SEQUENCE S_DOWN MINVALUE -50 INCREMENT BY -5 NOCACHE START WITH -20;\n"
        "CREATE SEQUENCE S_PLAIN START WITH 42;\n"
        "CREATE SEQUENCE S_USED_FAR INCREMENT BY 1000000000000000000000000000 NOCACHE START WITH 10000000000000000000000000000;\n"
        "CREATE SEQUENCE S_USED_UP MAXVALUE 3 NOCACHE START WITH 4;\n"
        "CREATE SEQUENCE S_WRAP MAXVALUE 9999999999999999999999999999 CYCLE NOCACHE START WITH 9999999999999999999999999999;\n"
        "CREATE OR REPLACE TRIGGER TR_W BEFORE INSERT ON W FOR EACH ROW\n"
        "BEGIN SELECT s_cached_end.NEXTVAL INTO :NEW.ID FROM DUAL; END;\n/\n"))};
    const auto snap = snapshotOf(db, allTables);
    EXPECT_EQ(contents(snap->path), contents(db.path()));
    // S_CACHED_END has six numbers left, 25 to 30, fewer than Oracle's default cache of 20; the 19
    // in the reason is one less than that cache. S_PLAIN is cached too but far from its end, and
    // S_USED_UP has no cache, so neither is named.
    ASSERT_EQ(snap->info.notHeld.size(), 1u);
    EXPECT_EQ(snap->info.notHeld[0].object, "S_CACHED_END");
    // W is found through TR_W, although the trigger writes the sequence's name in lower case.
    EXPECT_EQ(snap->info.notHeld[0].table, "W");
    EXPECT_EQ(snap->info.notHeld[0].reason,
              "a cached sequence near its end: the live one may give up to 19 more numbers before it");
    // Equal dictionary lines do not prove that the sequence behaves as used up, so the snapshot
    // becomes a database of its own and is asked for a number.
    QFile file(snap->path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const StandInDb copy{QString::fromUtf8(file.readAll())};
    const auto s = copy.connect();
    s->setText(QStringLiteral("SELECT S_USED_UP.NEXTVAL FROM DUAL"));
    try {
        s->open();
        ADD_FAILURE() << "a used-up sequence gave a number";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), "ORA-08004: sequence S_USED_UP.NEXTVAL exceeds MAXVALUE and cannot be instantiated");
    }
}

// A live character set the stand-in does not hold makes the tables whose
// texts it holds uncertain: the copy counts them in AL32UTF8 or AL16UTF16.
TEST(Snapshot, ACharacterSetTheStandInDoesNotHoldIsNamedForTheTablesOfItsTexts)
{
    Schema schema;
    schema.user = QStringLiteral("U");
    schema.characterSet = QStringLiteral("EE8MSWIN1250");
    schema.nationalCharacterSet = QStringLiteral("AL16UTF16");
    const auto column = [](const char *name, const char *type) {
        ColumnInfo c;
        c.name = QString::fromLatin1(name);
        c.dataType = QString::fromLatin1(type);
        return c;
    };
    schema.tables.resize(2);
    schema.tables[0].name = QStringLiteral("A");
    schema.tables[0].columns = {column("ID", "NUMBER"), column("V", "VARCHAR2")};
    schema.tables[1].name = QStringLiteral("B");
    schema.tables[1].columns = {column("ID", "NUMBER"), column("N", "NVARCHAR2")};
    const SchemaScript script = schemaScript(schema);
    ASSERT_EQ(script.notHeld.size(), 1u);
    EXPECT_EQ(script.notHeld[0].objectType, "CHARACTER SET");
    EXPECT_EQ(script.notHeld[0].object, "EE8MSWIN1250");
    EXPECT_EQ(script.notHeld[0].table, "A");
    EXPECT_EQ(script.notHeld[0].reason, "not held by the stand-in: its texts counted as in AL32UTF8");
}

TEST(Snapshot, RowsAreCopiedForTheTablesTheUpgradeNamesAndTheirParents)
{
    const StandInDb demo = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    // No value here, so takeSnapshot chooses the tables itself. The check below asks that these
    // eight are among them and allows more.
    const auto snap = snapshotOf(demo, std::nullopt);
    for (const char *t : {"UNIT", "HOLIDAY", "TRANSFER", "UNIT_POWER", "TYPE_UNIT", "TYPE_TASK", "ACCOUNT", "TENANT"})
        EXPECT_TRUE(snap->info.rowTables.contains(QString::fromLatin1(t))) << t;
}

// A named table's parents are copied with their own parents, to the top of
// the chain (a child's row must find its parent's, which must find its own);
// a table outside the chain is not copied.
TEST(Snapshot, ParentsOfParentsAreCopiedToTheTopOfAForeignKeyChain)
{
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE G(ID NUMBER(38),CONSTRAINT PK_G PRIMARY KEY (ID));\n"
        "CREATE TABLE P(ID NUMBER(38),G_ID NUMBER(38),CONSTRAINT PK_P PRIMARY KEY (ID),"
        "CONSTRAINT FK_P_G FOREIGN KEY (G_ID) REFERENCES G(ID));\n"
        "CREATE TABLE C(ID NUMBER(38),P_ID NUMBER(38),CONSTRAINT PK_C PRIMARY KEY (ID),"
        "CONSTRAINT FK_C_P FOREIGN KEY (P_ID) REFERENCES P(ID));\n"
        "CREATE TABLE OTHER(ID NUMBER(38));\n"
        "INSERT INTO G(ID) VALUES(1);\nINSERT INTO P(ID,G_ID) VALUES(10,1);\n"
        "INSERT INTO C(ID,P_ID) VALUES(100,10);\nINSERT INTO OTHER(ID) VALUES(7);\n"))};
    const auto snap = snapshotOf(db, QSet<QString>{QStringLiteral("C")});
    // Sorted because this test does not fix the order in which the chain is listed.
    QStringList copied = snap->info.rowTables;
    copied.sort();
    EXPECT_EQ(copied, (QStringList{"C", "G", "P"}));
    const emulator::Database copy = emulator::loadDump(snap->path);
    for (const char *table : {"G", "P", "C"})
        EXPECT_EQ(copy.findTable(QString::fromLatin1(table))->rows.size(), 1u) << table;
    // The table itself is still created in the copy; it just has no rows.
    EXPECT_TRUE(copy.findTable(QStringLiteral("OTHER"))->rows.empty());
}

// A parent cut at the row limit takes the rows of its children that refer to
// a row left out; the snapshot still loads. A trigger the stand-in cannot
// run is stored and named.
TEST(Snapshot, RowLimitAndUnrunnableTriggerAreRecordedAndTheSnapshotLoads)
{
    // With a limit of 2, P loses one of its three rows. If that is row 3, C's row 11 must go with
    // it, while 10 stays and so does 12, whose null refers to no parent. The trigger comes after
    // the inserts, as it names a sequence that does not exist.
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE P(ID NUMBER(38),CONSTRAINT PK_P PRIMARY KEY (ID));\n"
        "CREATE TABLE C(ID NUMBER(38),P_ID NUMBER(38),CONSTRAINT PK_C PRIMARY KEY (ID));\n"
        "INSERT INTO P(ID) VALUES(1);\nINSERT INTO P(ID) VALUES(2);\nINSERT INTO P(ID) VALUES(3);\n"
        "INSERT INTO C(ID,P_ID) VALUES(10,1);\nINSERT INTO C(ID,P_ID) VALUES(11,3);\n"
        "INSERT INTO C(ID,P_ID) VALUES(12,NULL);\n"
        "ALTER TABLE C ADD CONSTRAINT FK_C_P FOREIGN KEY (P_ID) REFERENCES P(ID);\n"
        "CREATE OR REPLACE TRIGGER T_C BEFORE INSERT ON C FOR EACH ROW\n"
        "BEGIN SELECT NO_SUCH_SEQ.NEXTVAL INTO :NEW.ID FROM DUAL; END;\n/\n"))};
    const auto snap = snapshotOf(db, QSet<QString>{QStringLiteral("C")}, 2);
    EXPECT_EQ(snap->info.rowTables, (QStringList{"C", "P"}));
    // The parent is listed before its child, although rowTables has them the other way round.
    ASSERT_EQ(snap->info.cut.size(), 2u);
    EXPECT_EQ(snap->info.cut[0].table, "P");
    EXPECT_EQ(snap->info.cut[0].copied, 2);
    EXPECT_EQ(snap->info.cut[0].total, 3);
    EXPECT_EQ(snap->info.cut[1].table, "C");
    // Rows dropped for a missing parent must not use up the limit: taking 10 and 11 first and then
    // dropping 11 would leave one row, not two.
    EXPECT_EQ(snap->info.cut[1].copied, 2);
    ASSERT_EQ(snap->info.notHeld.size(), 1u);
    EXPECT_EQ(snap->info.notHeld[0].object, "T_C");
    EXPECT_EQ(snap->info.notHeld[0].table, "C");
    // P is uncertain because it was cut, C both for its cut and for the trigger; as a set, it
    // names C once.
    EXPECT_EQ(snap->info.uncertainNames(), (QSet<QString>{"P", "C"}));
    const emulator::Database copy = emulator::loadDump(snap->path);
    EXPECT_EQ(copy.findTable(QStringLiteral("C"))->rows.size(), 2u);
    EXPECT_EQ(copy.triggers.count(QStringLiteral("T_C")), 1u);
    const SnapshotInfo again = readSnapshotInfo(snap->path);
    EXPECT_EQ(again.cut.size(), 2u);
    EXPECT_EQ(again.notHeld.size(), 1u);
    EXPECT_EQ(again.uncertainNames(), snap->info.uncertainNames());
}

} // namespace
} // namespace dbu::rehearsal
