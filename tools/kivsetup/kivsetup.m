function kivsetup(varargin)
%KIVSETUP Set up this folder: the path, the lab's library, and a check of both.
%   kivsetup
%   kivsetup('save')
%   kivsetup('remove')
%   kivsetup('remove', 'save')
%   kivsetup('library', FILE)
%   kivsetup('library', 'simulated')
%   kivsetup('library', 'remembered')
%   kivsetup('trace', 'on')
%   kivsetup('trace', 'off')
%
%   kivsetup checks, then sets up. It runs kivcheck's checks on the
%   library that the MEX files beside it would load, printing nothing of
%   them; a library that would not load or would crash MATLAB or Octave
%   (cut short, damaged, of another machine such as a 32-bit build,
%   lacking names) is refused with an error below that names the file and
%   says what to do, and the path is left as it was. Otherwise it puts the
%   folder that holds it, and with it the MEX files, on the path for this
%   session, ahead of the folders that are on it, and its examples folder
%   (demo_trial, fixation_trial, test_demo_trial, replay_session) at the
%   end, after every other folder, so that a lab's own fixation_trial.m
%   wins over the example. It then prints one line saying which library
%   the MEX files will use: the simulated board shipped with the toolbox,
%   the lab's library at its path, or the kivtrace proxy in front of
%   either. It also names any other folder on the path that holds a
%   kivinit, such as an older release's.
%
%   kivsetup('save') also saves the path with savepath, so that the folder
%   is on it in every new session (MATLAB writes pathdef.m; Octave writes
%   .octaverc in the current folder when there is one, else ~/.octaverc).
%
%   kivsetup('remove') takes the folder and its examples off the path
%   again, and kivsetup('remove', 'save') saves the path without them.
%   MEX files that were called in this session stay loaded, with
%   KivControl, until MATLAB or Octave quits: quit before deleting or
%   replacing the folder's files.
%
%   kivsetup('library', FILE) puts the lab's KivControl in place. FILE is
%   checked first as kivcheck(FILE) checks it, against the MEX files here;
%   it must be a lab's library, not the simulated board nor the kivtrace
%   proxy. It is copied beside the MEX files under the name they bind
%   (libKivControl.so, or KivControl.dll on Windows), in place of the
%   simulated board, and remembered for this user: a copy goes into the
%   user's preferences folder (kivcontrol in prefdir in MATLAB,
%   .kivcontrol in the home folder in Octave). kivsetup in a new release's
%   folder, or after a new pkg install, puts the remembered library back
%   in place of the simulated board and says so. A library there that is
%   neither the simulated board nor the remembered one is left in place,
%   with a note.
%
%   kivsetup('library', 'simulated') puts the simulated board back (the
%   release keeps a copy of it in sim/). The lab's remembered library is
%   kept, renamed with .unused at the end (libKivControl.so.unused, or
%   KivControl.dll.unused, in the preferences folder), and kivsetup no
%   longer puts it back by itself; kivsetup says where it is.
%   kivsetup('library', 'remembered') puts it back in place, checked as
%   FILE is, and remembers it again. (A file named remembered or
%   simulated in the current folder is given as './remembered'.)
%
%   Upgrading keeps the lab's library this way: kivsetup('remove', 'save')
%   takes the old release off the path; unpack the new one, and
%   kivsetup('save') in its folder puts the lab's library back, saying so,
%   and the folder on the path. Delete the old folder once MATLAB or
%   Octave has quit.
%
%   Run it from the folder the release unpacked into, for example on Windows
%     cd C:\toolboxes\kivcontrol-1.1.0-win64
%     kivsetup('library', 'C:\lab\KivControl.dll')
%     kivsetup('save')
%   or on Linux
%     cd ~/toolboxes/kivcontrol-1.1.0-linux-x86_64-matlab
%     kivsetup('library', '/path/to/libKivControl.so')
%     kivsetup('save')
%
%   kivsetup('trace', 'on') puts the kivtrace proxy (trace/ in this folder)
%   in front of this folder's KivControl, so that every call that reaches
%   the board is logged (help kivtrace): KivControl.dll is renamed
%   KivControl-real.dll and trace\KivControl.dll is copied in its place (on
%   Linux libKivControl.so and libKivControl-real.so). kivsetup('trace',
%   'off') takes the proxy away and gives the real library its name back.
%   Both then print kivcheck's report, which names the library in place.
%   Run them before calling any function of this folder in the session: a
%   library in use cannot be replaced. Where the folder cannot be written
%   (C:\Program Files without administrator rights, say), unpack the
%   release into a folder of your own.
%
%   In the Octave package, whose folders pkg load puts on the path, it
%   leaves their place on the path to pkg, checks the library in the
%   package's architecture folder, puts the examples at the end of the
%   path, and kivsetup('library', ...) works on that folder.
%
%   Errors:
%     kiv:kivsetup:notWord      an input is not a word (text).
%     kiv:kivsetup:unknownWord  a word other than the ones above.
%     kiv:kivsetup:notSaved     savepath could not save the path; the
%                               folder is on it, or off it, for this
%                               session only.
%   A library that kivcheck finds unfit, in place or given as FILE; the
%   message is kivcheck's first problem and what to do:
%     kiv:kivsetup:otherHost    the MEX files are those of another host's
%                               bundle (MATLAB's in Octave, say).
%     kiv:kivsetup:notFound     no KivControl where the loader looks.
%     kiv:kivsetup:notLibrary   not a library of the MEX files' format.
%     kiv:kivsetup:wrongMachine a library of another class or machine
%                               (a 32-bit build, say).
%     kiv:kivsetup:damaged      cut short or damaged (a half-copied file).
%     kiv:kivsetup:missingNames it lacks names that MEX files import.
%     kiv:kivsetup:wrongKind    a name exported as data where a function
%                               is needed, or the other way round.
%     kiv:kivsetup:proxyBroken  the kivtrace proxy without a sound library
%                               behind it.
%   kivsetup('trace', ...) alone:
%     kiv:kivsetup:loaded       'trace': the library is loaded in this
%                               session; run clear all, or, where kivsim
%                               was called, restart MATLAB or
%                               Octave, and call kivsetup('trace', ...)
%                               first. (MATLAB's inmem, the process's
%                               map on Linux, and on Windows a DLL that
%                               cannot be opened for writing tell it.)
%     kiv:kivsetup:notWritable  'trace': the folder cannot be written;
%                               use a folder of your own, or administrator
%                               rights for this call.
%     kiv:kivsetup:notProxy     'trace', 'off': the library in place is
%                               not this folder's proxy, so nothing is
%                               changed.
%     kiv:kivsetup:noProxy      'trace': the folder holds no trace/ proxy.
%     kiv:kivsetup:noLibrary    'trace', 'on': the folder holds no
%                               KivControl to put the proxy in front of.
%   kivsetup('library', ...) alone:
%     kiv:kivsetup:noFile       no FILE.
%     kiv:kivsetup:tooManyInputs more than one FILE.
%     kiv:kivsetup:notFileName  FILE is not text.
%     kiv:kivsetup:noSuchFile   there is no file FILE.
%     kiv:kivsetup:isFolder     FILE is a folder.
%     kiv:kivsetup:simulated    FILE is the simulated board; 'simulated'
%                               is the word for it.
%     kiv:kivsetup:proxy        FILE is the kivtrace proxy.
%     kiv:kivsetup:noSimulator  the release's copy of the simulated board
%                               (sim/) is gone.
%     kiv:kivsetup:notPlaced    the file could not be copied into place
%                               (on Windows: a MEX file holds the DLL open
%                               until MATLAB quits).
%     kiv:kivsetup:notRemembered the preferences folder could not be made.
%     kiv:kivsetup:noneRemembered 'remembered': no lab's library is
%                               remembered for this user.
%     kiv:kivsetup:notSetAside  'simulated': the remembered library could
%                               not be renamed (kivsetup still puts it back).
%     kiv:kivsetup:notLoaded    (Octave package) pkg load kivcontrol first.
%
%   See also kivcheck, kivsim, kivtrace, addpath, rmpath, savepath, prefdir.

% Each action is a function of its own in private/, given this folder and
% every input, its own word first; kivsetup alone puts the folder on the path.
actions = {
  'save',    @kivsetup_path
  'remove',  @kivsetup_path
  'library', @kivsetup_library
  'trace',   @kivsetup_trace
};
folder = fileparts(mfilename('fullpath'));
if nargin == 0
  kivsetup_path(folder);
  return;
end
action = kivsetup_word(varargin{1}, actions(:, 1)');
handler = actions{strcmp(actions(:, 1), action), 2};
handler(folder, varargin{:});
end
