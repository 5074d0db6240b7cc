% help for the nineteen functions: the <name>.m beside each MEX file gives
% the help, the MEX file still runs, and what the help says
% about messages matches what the MEX raises.
1;

%!shared names
%! names = {"kivinit", "kivclose", "kivreset", "kivrun", "QMStat", ...
%!          "kivgettrace", "kivgetlevel", ...
%!          "kivgetposition", "kivgetcursorpos", "kivusemouse", "kivoffset", "kivzero", ...
%!          "kivsetwindow", "kivsetnoise", "kivgetnoise", ...
%!          "kivword", "kivbit", "kivpulse", "kivanalogout"};

%!function h1 = help_h1 (name)
%!  % The first line of name's help, as help prints it.
%!  [text, format] = get_help_text (name);
%!  assert (strcmp (format, "plain text"), [name ": help is " format]);
%!  h1 = strsplit (text, "\n"){1};
%!endfunction

%!test
%! % A call reaches the MEX file; help reads the .m beside it.
%! for k = 1:numel (names)
%!   name = names{k};
%!   mex_file = which (name);
%!   assert (regexp (mex_file, ['[/\\]' name '\.mex$'], "once") > 0, name);
%!   assert (exist (name) == 3, [name ": not a MEX file"]);
%!   help_file = [mex_file(1:end - 4) ".m"];
%!   assert (exist (help_file, "file") == 2, [help_file ": missing"]);
%!   source = fileread (help_file);
%!   lines = strsplit (regexprep (source, '\n$', ""), "\n");
%!   % The function line, the help, and a body that says the MEX file did not load.
%!   assert (lines{1}, sprintf ("function varargout = %s(varargin)", name));
%!   assert (all (strncmp (lines(2:end - 2), "%", 1)), [help_file ": a line that is not a comment"]);
%!   assert (lines(end - 1:end), {"kiv_not_loaded(mfilename);", "end"});
%!   assert (all (double (source) < 128), [help_file ": not plain ASCII"]);
%!   h1 = help_h1 (name);
%!   assert (regexp (h1, ['^' upper(name) ' [A-Z][^.]*\.$'], "once") == 1, h1);
%!   assert (h1, lines{2}(2:end));
%!   printed = evalc (["help " name]);
%!   assert (! isempty (strfind (printed, h1)), [name ": help does not print its first line"]);
%! end

%!test
%! % Each help quotes the input-count message that its MEX raises, exactly.
%! cases = {@kivinit, "kivinit"; @kivreset, "kivreset"; @kivrun, "kivrun";
%!          @kivusemouse, "kivusemouse"; @kivoffset, "kivoffset";
%!          @kivsetwindow, "kivsetwindow"; @kivsetnoise, "kivsetnoise";
%!          @kivword, "kivword"; @kivbit, "kivbit"; @kivpulse, "kivpulse";
%!          @kivanalogout, "kivanalogout"};
%! for k = 1:rows (cases)
%!   name = cases{k, 2};
%!   err = kiv_error (cases{k, 1});
%!   assert (isempty (err.identifier), [name ": " err.identifier]);
%!   message = regexprep (err.message, ['^' name ': '], "");
%!   assert (! isempty (message) && ! strcmp (message, err.message), err.message);
%!   assert (! isempty (strfind (get_help_text (name), ["\"" message "\""])), ...
%!           [name ": help does not quote \"" message "\""]);
%! end

%!test
%! % Each refusal is named in the help of its function, with the identifier
%! % the MEX raises; where the help shows a message, it is the real one.
%! % Columns: function, board state set first, call, identifier, whether
%! % the help quotes the message of that board state.
%! cases = {"kivsetwindow", {}, @() kivsetwindow (-1, 1:5, 0, 1, 1), "kiv:kivsetwindow:badCount", false;
%!          "kivsetwindow", {}, @() kivsetwindow (2, single (1:10), 0, 1, 1), "kiv:kivsetwindow:notDouble", false;
%!          "kivsetwindow", {}, @() kivsetwindow (2, 1:9, 0, 1, 1), "kiv:kivsetwindow:tooFewElements", false;
%!          "kivgettrace", {"channels", -1}, @() kivgettrace (), "kiv:kivgettrace:negativeChannels", true;
%!          "kivgetlevel", {"channels", 0}, @() kivgetlevel (), "kiv:kivgetlevel:tooFewChannels", true;
%!          "kivgetnoise", {"noise", "missing"}, @() kivgetnoise (), "kiv:kivgetnoise:noPair", true};
%! for k = 1:rows (cases)
%!   [name, state, call, identifier, quoted] = cases{k, :};
%!   kivsim ("reset");
%!   if (! isempty (state))
%!     kivsim (state{:});
%!   end
%!   err = kiv_error (call);
%!   assert (err.identifier, identifier);
%!   text = get_help_text (name);
%!   assert (! isempty (strfind (text, identifier)), [name ": help does not name " identifier]);
%!   if (quoted)
%!     message = regexprep (err.message, ['^' name ': '], "");
%!     assert (! isempty (strfind (text, ["\"" message "\""])), [name ": help does not quote \"" message "\""]);
%!   end
%! end
%! kivsim ("reset");

%!test
%! % Every help names its own failure identifiers (QMStat, which calls no
%! % library operation, has none), and "See also" only functions that
%! % exist here.
%! for k = 1:numel (names)
%!   name = names{k};
%!   text = get_help_text (name);
%!   for reason = {"outOfMemory", "internal"}
%!     identifier = ["kiv:" name ":" reason{1}];
%!     named = ! isempty (strfind (text, identifier));
%!     assert (named == ! strcmp (name, "QMStat"), [name ": help names " identifier " or not, wrongly"]);
%!   end
%!   see_also = regexp (text, 'See also ([^.]*)\.', "tokens", "once");
%!   assert (numel (see_also) == 1, [name ": no See also line"]);
%!   others = strtrim (strsplit (see_also{1}, ","));
%!   assert (all (ismember (others, setdiff (names, name))), [name ": See also " see_also{1}]);
%! end

%!test
%! % Contents, beside the MEX files, lists all nineteen, the tools and the
%! % demo, and every name it lists with its help's first line; help on the
%! % folder shows it.
%! folder = fileparts (which ("kivinit"));
%! assert (fileparts (which ("Contents")), folder);
%! assert (fileparts (which ("kivcheck")), folder);
%! for example = {"demo_trial", "fixation_trial", "test_demo_trial", "replay_session"}
%!   assert (fileparts (which (example{1})), fullfile (folder, "examples"));
%! end
%! text = get_help_text ("Contents");
%! assert (regexp (text, '^ KivControl MEX gateways\n Version \S', "once") == 1);
%! listed = regexp (text, '\n +(\w+) +- ', "tokens");
%! functions = cellfun (@(t) t{1}, listed, "UniformOutput", false);
%! assert (numel (unique (functions)), numel (functions));
%! required = [names, {"kivsim", "kivtrace", "kivsetup", "kivcheck", "demo_trial", "fixation_trial", "test_demo_trial", "replay_session"}];
%! assert (setdiff (required, functions), cell (1, 0));
%! for k = 1:numel (functions)
%!   summary = regexprep (help_h1 (functions{k}), '^\S+ ', "");
%!   entry = ['\n +' functions{k} ' +- ' regexptranslate("escape", summary) '\n'];
%!   assert (regexp (text, entry, "once") > 0, [functions{k} ": not listed as \"" summary "\""]);
%! end
%! printed = evalc (["help " folder]);
%! assert (! isempty (strfind (printed, "KivControl MEX gateways")));
%! assert (! isempty (strfind (printed, "kivanalogout    - Set the analog output.")));

%!test
%! % What each help says of an input read as a scalar holds: an empty
%! % array, a cell or a struct is refused by Octave with its own error
%! % (the help quotes it), not by the gateway, and the library is not
%! % called. Columns: function, inputs of a valid call, which of them are
%! % read as scalars.
%! cases = {"kivinit", {0, 4}, [1 2]; "kivreset", {0}, 1; "kivrun", {0}, 1; "QMStat", {0}, 1;
%!          "kivusemouse", {0}, 1; "kivoffset", {0, 0}, [1 2];
%!          "kivsetwindow", {1, 1:5, 0, 1, 1}, [1 3 4 5]; "kivsetnoise", {0}, 1;
%!          "kivword", {0}, 1; "kivbit", {0, 0}, [1 2]; "kivpulse", {0, 0}, [1 2]; "kivanalogout", {0}, 1};
%! for k = 1:rows (cases)
%!   [name, valid, scalars] = cases{k, :};
%!   text = regexprep (get_help_text (name), '\s+', " ");
%!   assert (! isempty (strfind (text, "of a sparse one its first nonzero element (0 if it has none)")), name);
%!   for position = scalars
%!     for bad = {[], zeros(0, 3), {1}, struct("a", 1), struct("a", {1, 2})}
%!       args = valid;
%!       args{position} = bad{1};
%!       kivsim ("reset");
%!       err = kiv_error (@() feval (name, args{:}));
%!       assert (isempty (regexp (err.identifier, '^kiv:', "once")), [name ": " err.identifier]);
%!       assert (kivsim ("journal"), cell (0, 1));
%!       if (isempty (bad{1}) || iscell (bad{1}))
%!         assert (! isempty (strfind (text, ["\"" err.message "\""])), ...
%!                 sprintf ("%s, input %d: help does not quote \"%s\"", name, position, err.message));
%!       end
%!     end
%!   end
%! end
%! kivsim ("reset");

%!test
%! % A sparse input counts by its first nonzero element, 0 when it has
%! % none; the 64-bit reads give -9223372036854775808 from 2^63 on.
%! cases = {@() kivrun (sparse ([0 7])), "Check(7)"; @() kivword (sparse ([0; 0; 3])), "DO_Word(3)";
%!          @() kivanalogout (sparse ([0 0])), "Anaout(0)"; @() kivbit (sparse ([0 2]), 1), "DO_Bit(2, 1)";
%!          @() kivrun (2^63), "Check(-9223372036854775808)"; @() kivrun (-2^63), "Check(-9223372036854775808)";
%!          @() kivrun (2^63 - 1024), "Check(9223372036854774784)";
%!          @() kivpulse (1, 2^63), "Pulse(1, -9223372036854775808)";
%!          @() kivusemouse (2^63), "Use_Mouse(-9223372036854775808, area)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   cases{k, 1}();
%!   assert (kivsim ("journal"), cases(k, 2));
%! end
%! kivsim ("reset");
%! for i = 0:6
%!   kivsim ("status", i, 10 + i);
%! end
%! assert ([QMStat(sparse([0 0 4])), QMStat(sparse(zeros(1, 3))), QMStat(-0.5), QMStat(-0.99)], [14 10 10 10]);
%! kivsim ("reset");
