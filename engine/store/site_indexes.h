// What a site database's connection is given when the site opens it: the
// indexes that databases made from an older template lack, and temporary
// data kept in memory.
#pragma once

#include "platform/db/connection.h"

namespace tf {

// Adds the missing indexes to an open site database; adding one that
// exists does nothing. A failure (a file that cannot be written, say)
// leaves the database as it was and is not an error: the indexes only make
// reports faster.
void AddMissingSiteIndexes(db::Connection& connection);

// Keeps the connection's temporary data (statement journals, sorts) in
// memory instead of files in the system's temporary folder, so that a run
// writes nothing outside the data folder. Databases made from an older
// template still journal their grouped upserts; such a journal holds one
// statement's pages.
void KeepTemporaryDataInMemory(db::Connection& connection);

}  // namespace tf
