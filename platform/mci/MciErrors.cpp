/*
 * Gives the operator a sentence for an error code, through one switch in which each case returns.
 * Many of the codes come straight from ParseRequest and ParsePosition, so their texts have to stay
 * in step with what the parser accepts.
 */
#include "platform/mci/MciErrors.h"

namespace plat::mci {

std::string GetErrorString(DWORD code) {
    switch (code) {
        // Success has a text too, so a result can be passed in without testing it first.
        case 0:
            return "The command completed without error.";
        case MCIERR_INVALID_DEVICE_ID:
            return "Invalid device ID.";
        case MCIERR_UNRECOGNIZED_KEYWORD:
            return "The command has a word this device does not understand.";
        // The text lists the nine verbs of the parser's table; a verb added there has to be added
        // here.
        case MCIERR_UNRECOGNIZED_COMMAND:
            return "Unknown command: cue scripts may only open, play, pause, resume, stop, "
                   "seek, set the time format of, ask the status of and close media.";
        case MCIERR_HARDWARE:
            return "The media device failed. Check that it is working.";
        case MCIERR_INVALID_DEVICE_NAME:
            return "No device of that name is open.";
        case MCIERR_OUT_OF_MEMORY:
            return "Not enough memory for this command.";
        case MCIERR_DEVICE_OPEN:
            return "The device name is already used by this program. Use a unique alias.";
        case MCIERR_CANNOT_LOAD_DRIVER:
            return "The device driver could not be loaded.";
        case MCIERR_MISSING_COMMAND_STRING:
            return "The command is empty.";
        // The parser gives this when a keyword stands last, as in "open a.wav alias", or is
        // followed by an empty quoted word.
        case MCIERR_MISSING_STRING_ARGUMENT:
            return "A word is missing after a keyword of the command.";
        // Covers characters other than digits, an empty field as in "1::2", more than three msf
        // fields, and a track number above 9999.
        case MCIERR_BAD_INTEGER:
            return "A number in the command is not valid.";
        // For example a seek without "to", a set without "time format" or a status without an
        // item.
        case MCIERR_MISSING_PARAMETER:
            return "The command needs a further keyword.";
        case MCIERR_UNSUPPORTED_FUNCTION:
            return "The device cannot carry out this command.";
        case MCIERR_FILE_NOT_FOUND:
            return "The media file cannot be found. Check the path and file name.";
        case MCIERR_DEVICE_NOT_READY:
            return "The device is not ready (is there a disc in the drive?).";
        case MCIERR_INTERNAL:
            return "An internal error occurred in the media control interface.";
        case MCIERR_EXTENSION_NOT_FOUND:
            return "No device type is known for this file name extension: name one with "
                   "\"type\".";
        // The parser itself gives this for track 0 and for fields past their limit, such as the
        // seconds in "1:60".
        case MCIERR_OUTOFRANGE:
            return "The position or track is outside the media.";
        // For example "status cd mode ready", which asks for two items at once.
        case MCIERR_FLAGS_NOT_COMPATIBLE:
            return "Keywords of the command cannot be used together.";
        case MCIERR_DEVICE_TYPE_REQUIRED:
            return "The device type is not known: use cdaudio, waveaudio or sequencer.";
        case MCIERR_DUPLICATE_ALIAS:
            return "The alias is already used by this program. Use a unique alias.";
        case MCIERR_BAD_CONSTANT:
            return "A keyword value of the command is not valid.";
        case MCIERR_MUST_USE_SHAREABLE:
            return "The media is already open. Open it \"shareable\" both times.";
        case MCIERR_MISSING_DEVICE_NAME:
            return "The command names no device or alias.";
        // The parser also takes "milliseconds" as the long form of ms.
        case MCIERR_BAD_TIME_FORMAT:
            return "The time format is not valid: use ms or msf.";
        case MCIERR_NO_CLOSING_QUOTE:
            return "A double quote is not closed.";
        // Repeating a keyword is refused even when both values are the same.
        case MCIERR_DUPLICATE_FLAGS:
            return "A keyword is given twice.";
        case MCIERR_INVALID_FILE:
            return "The file is not a media file this device plays.";
        case MCIERR_NO_ELEMENT_ALLOWED:
            return "This device type plays no file.";
        case MCIERR_FILENAME_REQUIRED:
            return "This device type needs a media file.";
        case MCIERR_EXTRA_CHARACTERS:
            return "The command has more words than it takes.";
        case MCIERR_DEVICE_NOT_INSTALLED:
            return "The device is not installed on this computer.";
        // Kept apart from the unknown command: it answers the refused verbs and the opening of
        // "new".
        case MCIERR_NOT_ALLOWED:
            return "Recording, saving and editing commands are not allowed in cue scripts.";
        case MCIERR_WAIT_NOT_ALLOWED:
            return "\"wait\" cannot be used with play or resume: it would hold the show. Use "
                   "\"notify\".";
        // A code without a case above still shows its number, so it can be looked up.
        default:
            return "Unknown media control error " + std::to_string(code) + ".";
    }
}

}  // namespace plat::mci
