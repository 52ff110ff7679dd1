/*
 * Begins a transaction on the connection at construction and ends it at destruction. Transaction
 * rolls back whatever was not committed, while ReadTransaction commits and falls back to a
 * rollback when that commit throws. Both hold the connection only while a transaction is open, so
 * a null connection or a failed begin makes every later step do nothing.
 */
#include "engine/store/transaction.h"

namespace tf {

namespace {

// The connection once a transaction is begun on it; null when none is.
db::Connection* Begin(db::Connection* connection, db::Connection::Intent intent) {
  if (connection == nullptr) return nullptr;
  try {
    connection->BeginTrans(intent);
    return connection;
  } catch (const db::Error&) {
    return nullptr;
  }
}

void RollBack(db::Connection* connection) {
  try {
    connection->RollbackTrans();
  } catch (const db::Error&) {
  }
}

}  // namespace

Transaction::Transaction(db::Connection* connection)
    : connection_(Begin(connection, db::Connection::Intent::kWrite)) {}

Transaction::~Transaction() {
  if (connection_ != nullptr) RollBack(connection_);
}

bool Transaction::Commit() {
  // With nothing open there is nothing to lose, so this counts as success.
  if (connection_ == nullptr) return true;
  db::Connection* connection = connection_;
  try {
    connection->CommitTrans();
    // Cleared only after the commit succeeds, so the destructor rolls back a failed commit but
    // never a committed one.
    connection_ = nullptr;
    return true;
  } catch (const db::Error&) {
    return false;  // the destructor rolls back
  }
}

ReadTransaction::ReadTransaction(db::Connection* connection)
    : connection_(Begin(connection, db::Connection::Intent::kRead)) {}

ReadTransaction::~ReadTransaction() {
  if (connection_ == nullptr) return;
  try {
    connection_->CommitTrans();
  } catch (const db::Error&) {
    RollBack(connection_);
  }
}

}  // namespace tf
