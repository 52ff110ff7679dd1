// A temporary install folder for the tests of the store, as the install
// step's runtime part gives it (the database templates among its files) and
// registered in this process's registry, with the installation a program
// would make of it (nothing opened yet).
#pragma once

#include <string>

#include "engine/site/installation.h"
#include "support/test_support.h"

namespace tf::test {

class InstallFolder {
 public:
  InstallFolder();
  ~InstallFolder();
  InstallFolder(const InstallFolder&) = delete;
  InstallFolder& operator=(const InstallFolder&) = delete;

  const std::string& path() const { return dir_.path(); }
  Installation& installation() { return installation_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // A site database made from ProjectTemplate.mdb.
  void AddSiteDatabase(const std::string& name) const;
  // Runs statements on a database file directly, past the store (triggers,
  // dropped tables, rows written by "another program").
  void Sql(const std::string& file, const std::string& statements) const;
  // The first column of the first row, or "(none)".
  std::string Value(const std::string& file, const std::string& query) const;

 private:
  TempDir dir_;
  // Declared after the folder, so gone before it.
  Installation installation_;
};

}  // namespace tf::test
