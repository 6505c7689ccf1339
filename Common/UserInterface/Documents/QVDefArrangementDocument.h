// QVDefArrangementDocument: the document behind a definition editor. Its
// arrangement holds one sound file as a melody; it has no arrangement file of
// its own and never shows an arrangement window, and saving it writes the
// sound file's analysis file through its definition editor.
//
//     KTRef<QVDefArrangementDocument> document = KTRef<QVDefArrangementDocument>::adopt(KTNewObject<QVDefArrangementDocument>());
//     document->loadContentsOfFile(soundFile);
//     document->makeWindowControllers();
//     document->openMelodyDefineEditor(melodyFromAnotherEditor);
//     document->takeIOConfigurationFromTrack(thatMelodysTrack);   // plays where the source plays
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Documents/QVArrangementDocument.h"

class KTAudioMixerTrack;
class QVDefEditorController;
class QVTrack;

class QVDefArrangementDocument : public QVArrangementDocument {
    KT_DECLARE_CLASS(QVDefArrangementDocument)
public:
    void releaseObjects() override;
    // One QVDefEditorController, kept by the document.
    void makeWindowControllers() override;
    // Stops playback and saves the analysis file; no arrangement file.
    void save() override;
    // Swallows the track, melody and window actions that make no sense here.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    void askUserToTakeArangementTempoFromReWireHost() override;
    // Closing never asks.
    bool shouldCloseWindowController(KTViewController* controller) override;
    bool isNoteAdaptionToTempoActive() override;

    // The first non-empty melody goes to the definition editor, whose window comes to the front.
    void openMelodyDefineEditor(QVMelody* melody);
    void takeIOConfigurationFromTrack(QVTrack* track);
    // The document's melody plays through the outputs that source reaches,
    // directly or through its output groups (each group visited once).
    void takeIOConfigurationFromMixerTrack(KTAudioMixerTrack* source);
    void takeWindowTitleFromFilePath();
    // Nothing: the definition editor shows no arrangement window.
    void performShowArrangementWindow() override;
    // False: sound files are added without the region panel.
    bool addContentsOfFileChecksForSoundFileRegions() override;

    QVDefEditorController* getDefinitionEditor() const { return _definitionEditor; }

private:
    QVMelody* getFirstNonEmptyMelody();

    QVDefEditorController* _definitionEditor = nullptr;
};

KTObject* _KTNew_QVDefArrangementDocument();
