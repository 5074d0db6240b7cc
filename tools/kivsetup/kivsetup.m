function kivsetup(varargin)
%KIVSETUP Put this folder on the path, or take it off, and check the MEX files.
%   kivsetup
%   kivsetup('save')
%   kivsetup('remove')
%   kivsetup('remove', 'save')
%
%   kivsetup puts the folder that holds it, and with it the MEX files, on
%   the MATLAB or Octave path for this session, ahead of the folders that
%   are on it, then runs kivcheck and prints its report, whose last line is
%   the verdict: that every MEX file will load, or what stops them. It
%   also names any other folder on the path that holds a kivinit, such as
%   an older release's.
%
%   kivsetup('save') also saves the path with savepath, so that the folder
%   is on it in every new session (MATLAB writes pathdef.m; Octave writes
%   .octaverc in the current folder when there is one, else ~/.octaverc).
%
%   kivsetup('remove') takes the folder off the path again, and
%   kivsetup('remove', 'save') saves the path without it. MEX files that
%   were called in this session stay loaded, with KivControl, until MATLAB
%   or Octave quits: quit before deleting or replacing the folder's files.
%
%   Run it from the folder the release unpacked into, for example
%     cd ~/toolboxes/kivcontrol-1.1.0-linux-x86_64-matlab
%     kivsetup('save')
%
%   In the Octave package, whose folders pkg load puts on the path, it
%   leaves the path alone, says so, and runs kivcheck.
%
%   Errors:
%     kiv:kivsetup:notWord      an input is not a word (text).
%     kiv:kivsetup:unknownWord  a word other than save and remove.
%     kiv:kivsetup:notSaved     savepath could not save the path; the
%                               folder is on it, or off it, for this
%                               session only.
%
%   See also kivcheck, addpath, rmpath, savepath.

% Each action is a function of its own in private/, given this folder and
% every input, its own word first; kivsetup alone puts the folder on the path.
actions = {
  'save',    @kivsetup_path
  'remove',  @kivsetup_path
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
