// The map table as the server reads it at start-up.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DatabaseFixture.h"
#include "DbCall.h"

namespace {

// Reads the map table through a pooled session by column position, then checks that adding a name
// differing only in case is refused.
class IpInfoDbTest : public testdb::DatabaseFixture {};

TEST_F(IpInfoDbTest, MapTableColumnsAreZoneNameNumberAndType) {
  NODBCSessionHandler handler("ipinfo");
  ASSERT_EQ(handler.ExecDirect("SELECT * FROM MapInfo"), SQL_SUCCESS);
  // SELECT * ties these bindings to the table's column order.
  SQLINTEGER zsid = 0;
  char name[50] = {0};
  SQLINTEGER number = 0;
  SQLINTEGER type = 0;
  handler.BindCol(1, SQL_C_SLONG, &zsid, 0, nullptr);
  handler.BindCol(2, SQL_C_CHAR, name, sizeof name, nullptr);
  handler.BindCol(3, SQL_C_SLONG, &number, 0, nullptr);
  handler.BindCol(4, SQL_C_SLONG, &type, 0, nullptr);
  std::map<std::string, std::pair<int, int>> maps;
  while (handler.Fetch() == SQL_SUCCESS) maps[name] = {zsid, type};
  // Each pair is zone and type. A missing name would yield {0, 0} and fail on the zone.
  EXPECT_EQ(maps["town01"], std::make_pair(3, 0));
  EXPECT_EQ(maps["jail01"], std::make_pair(3, 8));
  EXPECT_EQ(maps.count("0001@cave"), 1u);
}

TEST_F(IpInfoDbTest, MapNamesAreUniqueWithoutRegardToCase) {
  NODBCSessionHandler handler("ipinfo");
  EXPECT_EQ(handler.ExecDirect("SELECT admin_add_map(3, 'TOWN01', 0)"), SQL_ERROR);
  // The constraint's name in the text tells this refusal from any other SQL_ERROR.
  EXPECT_NE(handler.GetErrorText().find("mapinfo_name_unique"), std::string::npos);
  handler.Invalidate();
}

}  // namespace
