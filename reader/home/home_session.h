// The session: the documents open in the reading tabs are remembered at
// shutdown, each with the digest of its file, its selection and its
// read-track flag, and queued again at the next start; a file that changed
// meanwhile opens at its start, and a damaged session is kept for the user.
#pragma once

class CDocumentJobs;
class CHomeFaces;
struct HomeDependencies;

class CHomeSession {
 public:
  CHomeSession(const HomeDependencies& deps, CHomeFaces& faces, CDocumentJobs& jobs);

  // Saves the tabs' documents and the selected one; false without settings.
  bool Save();
  // Queues the saved documents and starts them; `noActivate` leaves the
  // saved selected tab unselected. False when there was nothing to restore.
  bool Restore(bool noActivate);

 private:
  const HomeDependencies& deps_;
  CHomeFaces& faces_;
  CDocumentJobs& jobs_;
};
