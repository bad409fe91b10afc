// The attention table's trigger really numbers rows from its sequence.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

using Rows = std::vector<QStringList>;

const char *const base = "CREATE TABLE UNIT_ATTENTION(ATTENTION_ID NUMBER(38) NOT NULL,MESSAGE NVARCHAR2(100) NOT NULL,"
                         "CONSTRAINT PK_UNIT_ATTENTION PRIMARY KEY (ATTENTION_ID));\n";

const char *const trigger = "create or replace trigger TRIGGER_UNIT_ATTENTION\n  before insert on UNIT_ATTENTION for each row\n"
                            "begin select SEQ_UNIT_ATTENTION.nextval into :new.ATTENTION_ID from dual; end;";

TEST(Trigger, NumbersInsertedRowsFromTheSequence)
{
    const StandInDb db{smallDump(QString::fromUtf8(base))};
    auto s = db.connect();
    ASSERT_EQ(exec(*s, QStringLiteral("CREATE SEQUENCE SEQ_UNIT_ATTENTION")), "Ok");
    ASSERT_EQ(exec(*s, QString::fromUtf8(trigger)), "Ok");
    for (const char *m : {"first", "second", "third"})
        ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO UNIT_ATTENTION(ATTENTION_ID,MESSAGE) VALUES(77,'%1')").arg(m)), "Ok");
    EXPECT_EQ(db.query(QStringLiteral("SELECT attention_id, message FROM unit_attention")),
              (Rows{{"1", "first"}, {"2", "second"}, {"3", "third"}}));
    // The numbering survives a reconnect: the dump keeps the next value.
    s.reset();
    auto again = db.connect();
    ASSERT_EQ(exec(*again, QStringLiteral("INSERT INTO UNIT_ATTENTION(MESSAGE) VALUES('fourth')")), "Ok");
    EXPECT_EQ(db.query(QStringLiteral("SELECT MAX(attention_id) FROM unit_attention")), (Rows{{"4"}}));
}

TEST(Trigger, MissingSequenceFailsTheInsertAndDropTableTakesTriggerAndIndexes)
{
    const StandInDb db{smallDump(QString::fromUtf8(base))};
    auto s = db.connect();
    ASSERT_EQ(exec(*s, QString::fromUtf8(trigger)), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO UNIT_ATTENTION(ATTENTION_ID,MESSAGE) VALUES(1,'x')")),
              "ORA-04098: trigger 'U.TRIGGER_UNIT_ATTENTION' is invalid and failed re-validation");
    EXPECT_TRUE(db.query(QStringLiteral("SELECT * FROM unit_attention")).empty());
    ASSERT_EQ(exec(*s, QStringLiteral("CREATE SEQUENCE SEQ_UNIT_ATTENTION")), "Ok");
    ASSERT_EQ(exec(*s, QStringLiteral("DROP TABLE UNIT_ATTENTION")), "Ok");
    EXPECT_TRUE(db.query(QStringLiteral("SELECT * FROM user_triggers")).empty());
    EXPECT_TRUE(db.query(QStringLiteral("SELECT * FROM user_indexes")).empty());
    EXPECT_EQ(db.query(QStringLiteral("SELECT sequence_name FROM user_sequences")), (Rows{{"SEQ_UNIT_ATTENTION"}}));
    // A second sequence of that name is refused; the trigger of a rebuilt table uses the old one.
    EXPECT_EQ(exec(*s, QStringLiteral("CREATE SEQUENCE SEQ_UNIT_ATTENTION")),
              "ORA-00955: name is already used by an existing object");
}

} // namespace
} // namespace dbu::test
