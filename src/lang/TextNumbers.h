#pragma once

// The numbered shared texts (SharedTexts::cap, mb and sb) by what they say,
// so that a look-up names the text it shows.

namespace qm::text {

enum Caption : int {
    capPassword = 0,
    capFrom = 4,
    capTo = 5,
    capSubject = 6,
    capDate = 7,
    capSent = 8,
    capNewMessages = 9,
    capOpenMailbox = 10,
    capSaveMessage = 13,
    capOriginalMessage = 22,
    capUntitledFilter = 29,
    capSearch = 33,
    capAllFolders = 34,
};

enum Message : int {
    mbEnterPassword = 1,
    mbCannotLoadLibrary = 30,
    mbPasswordNotValid = 42,
    mbFilterCriteriaBlank = 43,
    mbNotASize = 44,
    mbNotAnAddress = 51,
    mbDeleteFilter = 52,
    mbPasswordRequired = 58,
    mbProceed = 59,
    mbTellAFriend = 67,
};

enum Status : int {
    sbConnecting = 0,
    sbDownloading = 1,
    sbRetrievalError = 5,
};

} // namespace qm::text
