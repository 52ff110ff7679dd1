#include "engine/store/transaction.h"

namespace tf {

Transaction::Transaction(db::Connection* connection) {
  if (connection == nullptr) return;
  try {
    connection->BeginTrans();
    connection_ = connection;
  } catch (const db::Error&) {
  }
}

Transaction::~Transaction() {
  if (connection_ == nullptr) return;
  try {
    connection_->RollbackTrans();
  } catch (const db::Error&) {
  }
}

bool Transaction::Commit() {
  if (connection_ == nullptr) return true;
  db::Connection* connection = connection_;
  try {
    connection->CommitTrans();
    connection_ = nullptr;
    return true;
  } catch (const db::Error&) {
    return false;  // the destructor rolls back
  }
}

ReadTransaction::ReadTransaction(db::Connection* connection) {
  if (connection == nullptr) return;
  try {
    connection->BeginTrans(db::Connection::Intent::kRead);
    connection_ = connection;
  } catch (const db::Error&) {
  }
}

ReadTransaction::~ReadTransaction() {
  if (connection_ == nullptr) return;
  try {
    connection_->CommitTrans();
  } catch (const db::Error&) {
    try {
      connection_->RollbackTrans();
    } catch (const db::Error&) {
    }
  }
}

}  // namespace tf
