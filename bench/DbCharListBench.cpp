// Database benchmark: one thread loading a full page of characters with
// usp_hsvr_chr_get3 through NODBCSessionHandler (bind, execute, bind and fetch
// all 51 columns), and pgbench running the same call on the same data (one
// client, prepared mode) in the same run. Prints calls per second of both and
// their ratio. Needs the private cluster: bench/db_bench.sh starts it.
//
//   db_char_list_bench [seconds per round, default 3] [rounds, default 5]
//
// The two sides alternate round by round on the same machine, so a busy
// machine slows both; the summary gives the medians and the median of the
// per-round ratios.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/NMessageMgr.h"
#include "framework/odbc/NODBCSessionHandler.h"
#include "framework/odbc/NODBCSessionMgr.h"

namespace {

// PrepareAccount spells this number out in both of its SQL texts, so the two places must change
// together. Otherwise LoadList asks for an account without the three prepared characters and the
// row count test in OdbcCallsPerSecond ends the round.
constexpr SQLINTEGER kAid = 3900001;

// A variable that is set but empty counts as unset, so the compiled-in directory is used rather
// than paths that start at the root.
std::string StateDir() {
  const char* dir = std::getenv("HSVR_DB_DIR");
  return (dir != nullptr && *dir != '\0') ? dir : HSVR_DEFAULT_DB_DIR;
}

// Drops the newline, so the result can go straight into a connection string or command. A file
// that is missing or empty gives an empty string.
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Searching backwards from position 0 tests only the start of the line: PORT finds "PORT=6000" and
// returns "6000", but skips "OLDPORT=6000". The first match wins, and a key that is not found
// gives an empty string.
std::string ClusterValue(const std::string& key) {
  std::ifstream in(StateDir() + "/cluster.env");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

bool Exec(const char* sql) {
  NODBCSessionHandler handler("character");
  const SQLRETURN rc = handler.ExecDirect(sql);
  // SQL_NO_DATA is what ODBC reports for a DELETE that matched no row, which is normal when the
  // account has no characters yet.
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA) {
    std::fprintf(stderr, "%s: %s\n", sql, handler.GetErrorText().c_str());
    return false;
  }
  return true;
}

// The bench account gets exactly one full page: three characters.
bool PrepareAccount() {
  // Clearing the account first lets the benchmark run repeatedly on one cluster and still find
  // exactly three rows.
  if (!Exec("DELETE FROM charinfo WHERE aid = 3900001")) return false;
  const char* names[] = {"benchpage0", "benchpage1", "benchpage2"};
  for (int slot = 0; slot < 3; ++slot) {
    char sql[256];
    std::snprintf(sql, sizeof sql,
                  "SELECT admin_add_character(3900001, %d, '%s', 0, 'town01', 10, 20)", slot,
                  names[slot]);
    if (!Exec(sql)) return false;
  }
  return true;
}

// Both arrays are indexed by the column number itself, which starts at 1 in ODBC, so 51 columns
// need 52 elements and element 0 stays unused. Columns with a field of their own leave their
// element of ints unused too.
struct Row {
  SQLINTEGER ints[52];
  char name[26];
  SQLBIGINT col6;
  char last_map[18];
  SQLBIGINT col26;
  char restart_map[18];
  SQL_TIMESTAMP_STRUCT delete_time;
  SQLSCHAR make_flag;
  SQLLEN indicators[52];
};

// One list load the way the server does it; returns the rows read, -1 on error.
int LoadList(Row* row) {
  NODBCSessionHandler h("character");
  SQLINTEGER aid = kAid;
  // ODBC keeps the address and reads the value at execution, so aid has to stay alive until
  // ExecDirect returns.
  h.BindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &aid, 0, nullptr);
  if (h.ExecDirect("{call usp_hsvr_chr_get3( ? ) }") != SQL_SUCCESS) return -1;
  for (SQLUSMALLINT col = 1; col <= 51; ++col) {
    SQLLEN* ind = &row->indicators[col];
    switch (col) {
      case 2: h.BindCol(col, SQL_C_CHAR, row->name, sizeof row->name, ind); break;
      // Fixed-size C types need no buffer length, hence the 0; the character columns pass theirs
      // to limit what is written.
      case 6: h.BindCol(col, SQL_C_SBIGINT, &row->col6, 0, ind); break;
      case 19: h.BindCol(col, SQL_C_CHAR, row->last_map, sizeof row->last_map, ind); break;
      case 26: h.BindCol(col, SQL_C_SBIGINT, &row->col26, 0, ind); break;
      case 35: h.BindCol(col, SQL_C_CHAR, row->restart_map, sizeof row->restart_map, ind); break;
      case 45:
        h.BindCol(col, SQL_C_TYPE_TIMESTAMP, &row->delete_time, sizeof row->delete_time, ind);
        break;
      case 50: h.BindCol(col, SQL_C_STINYINT, &row->make_flag, 0, ind); break;
      default: h.BindCol(col, SQL_C_SLONG, &row->ints[col], 0, ind); break;
    }
  }
  int rows = 0;
  for (;;) {
    // Every fetch writes into the same Row. A NULL column sets only its indicator, so without the
    // clearing it would still show the previous character's value.
    std::memset(row, 0, sizeof *row);
    const SQLRETURN rc = h.Fetch();
    if (rc == SQL_NO_DATA) return rows;
    // SQL_SUCCESS_WITH_INFO counts as an error here, because it is also how a cut-off string is
    // reported, such as a name longer than the 25 characters that fit beside the terminator.
    if (rc != SQL_SUCCESS) return -1;
    ++rows;
  }
}

double OdbcCallsPerSecond(int seconds) {
  Row row;
  for (int i = 0; i < 50; ++i) LoadList(&row);  // warm-up
  long calls = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  auto now = start;
  while (now < end) {
    if (LoadList(&row) != 3) {
      std::fprintf(stderr, "a list load failed\n");
      return 0;
    }
    ++calls;
    // Reading the clock only on every 64th call keeps its cost out of the result. The round can
    // overrun by up to 64 calls, so the rate is divided by the time really elapsed, not by the
    // seconds asked for.
    if ((calls & 63) == 0) now = std::chrono::steady_clock::now();
  }
  now = std::chrono::steady_clock::now();
  return static_cast<double>(calls) / std::chrono::duration<double>(now - start).count();
}

double PgbenchCallsPerSecond(int seconds) {
  const std::string script = StateDir() + "/bench-get3.sql";
  {
    // The inner block closes the stream, so the script is completely written before pgbench opens
    // it.
    std::ofstream out(script);
    out << "SELECT * FROM usp_hsvr_chr_get3(" << kAid << ");\n";
  }
  // The -n switch skips the vacuum of pgbench's standard tables, which this script does not use.
  // Error output is merged into the pipe and read along with the report.
  const std::string command = "PGPASSWORD='" + ReadLine(StateDir() + "/password") +
                              "' /usr/lib/postgresql/15/bin/pgbench -n -M prepared -c 1 -j 1 -T " +
                              std::to_string(seconds) + " -f '" + script +
                              "' -h 127.0.0.1 -p " + ClusterValue("PORT") +
                              " -U hsvr hsvr_character 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  char line[512];
  // Stays 0 when pgbench fails to start or prints no tps line, and main then reports a ratio of 0
  // for the round.
  double tps = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const char* at = std::strstr(line, "tps = ");
    if (at != nullptr) tps = std::atof(at + 6);  // the last tps line: without connection time
  }
  pclose(pipe);
  return tps;
}

// Works on its own copy, so the caller's values keep their round order. An even count averages the
// middle two: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 3;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (!NMessageMgr::CreateInstance() || !NODBCSessionMgr::CreateInstance(nullptr) ||
      !InstanceNODBCSessionMgr()->Start()) {
    std::fprintf(stderr, "framework start failed\n");
    return 1;
  }
  const std::string connection = "FILEDSN=" + StateDir() + "/character.dsn;PWD=" +
                                 ReadLine(StateDir() + "/password") + ";";
  // The name must match the one that Exec and LoadList give their handlers.
  const StartupResult added = InstanceNODBCSessionMgr()->AddSession("character", connection, 1);
  if (!added.ok) {
    std::fprintf(stderr, "cannot connect: %s\n", added.text.c_str());
    return 1;
  }
  if (!PrepareAccount()) return 1;

  std::vector<double> ours_all;
  std::vector<double> theirs_all;
  std::vector<double> ratios;
  for (int round = 1; round <= rounds; ++round) {
    const double ours = OdbcCallsPerSecond(seconds);
    const double theirs = PgbenchCallsPerSecond(seconds);
    const double ratio = theirs > 0 ? ours / theirs : 0.0;
    std::printf("round %d: NODBCSessionHandler %.0f calls/s, pgbench %.0f calls/s, ratio %.2f\n",
                round, ours, theirs, ratio);
    ours_all.push_back(ours);
    theirs_all.push_back(theirs);
    // Kept per round because the median ratio can differ from the ratio of the medians: rounds of
    // 100/100, 50/100 and 90/60 have a median ratio of 1.00, while the medians 90 and 100 would
    // give 0.90.
    ratios.push_back(ratio);
  }
  std::printf("median: NODBCSessionHandler %.0f calls/s, pgbench %.0f calls/s, "
              "median ratio %.2f (target >= 0.70)\n",
              Median(ours_all), Median(theirs_all), Median(ratios));
  // Shutdown runs in the reverse order of the start: sessions stop, then their manager goes, and
  // the message manager created first goes last.
  InstanceNODBCSessionMgr()->Stop();
  NODBCSessionMgr::DestroyInstance();
  NMessageMgr::DestroyInstance();
  return 0;
}
