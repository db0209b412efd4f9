/*
 * Builds the marker list by running one request object after another on the port. A failed letter
 * request ends it; a failed count or text still leaves the marker in the list, so the user can
 * choose it.
 */
#include "instrument/KS6_MarkerList.h"

#include "instrument/KS6_Driver.h"
#include "instrument/Ks6_com_protocols.h"
#include "measurements/FieldDecoders.h"

CMarkerList ReadMarkerList(KS6::CDriver& driver, bool* listRead) {
    // The port must be set, so DetectTester has to succeed first.
    KS6::CCom_Port& port = *driver.Port;
    CMarkerList markers;
    KS6::CDownloadListOfMarkers listRequest;
    const bool read = listRequest.Run(port);
    if (listRead) *listRead = read;
    if (!read) return markers;
    std::deque<char> letters;
    listRequest.GetMarkers(letters);
    for (char letter : letters) {
        CMarker marker;
        // Sign-extends whatever the signedness of char: byte 0xE4 is stored as -28, and LetterText
        // masks it back to 0xE4.
        marker.Letter = static_cast<signed char>(letter);
        KS6::CDownloadNbOfTest countRequest{AnsiString(letter)};
        if (countRequest.Run(port)) {
            marker.NbOfTest = TextToIntBE(AnsiString(countRequest.GetAnswer()));
        } else {
            // Not 0: the user must not take a marker for empty because its count went missing.
            marker.NbOfTest = CMarker::kUnknownCount;
            KS6::WriteTrafficLogLine("Marker " + AnsiString(letter) + ": number of tests not read");
        }
        KS6::CDownloadStringFirstMarker textRequest{AnsiString(letter)};
        if (!textRequest.Run(port)) KS6::WriteTrafficLogLine("Marker " + AnsiString(letter) + ": text not read");
        // An empty text is no loss, as CMarker::Name falls back to the letter.
        marker.Text = textRequest.GetAnswer();
        markers.push_back(marker);
    }
    return markers;
}
