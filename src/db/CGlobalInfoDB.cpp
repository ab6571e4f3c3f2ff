/*
 * Construction turns the validity flag on, overriding its default of false.
 */
#include "db/CGlobalInfoDB.h"

CGlobalInfoDB::CGlobalInfoDB() : ok_(true) {}

CGlobalInfoDB::~CGlobalInfoDB() = default;
