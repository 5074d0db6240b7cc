function [files, what] = kiv_mutations (source, folder, count, seed)
  % Writes damaged copies of the file SOURCE into FOLDER, one at a time, and
  % returns their paths: the file cut at every length up to 48 bytes and at
  % lengths spread over the rest, then COUNT copies with one to four bytes
  % or one 32-bit word changed, mostly in the first 1024 bytes, where the
  % headers and tables that every read starts from lie. A linear
  % congruential generator seeded with SEED makes the set the same on every
  % run. WHAT describes each copy, for the message of a failing check.
  fid = fopen (source, "r");
  bytes = fread (fid, Inf, "*uint8");
  fclose (fid);
  n = numel (bytes);
  lengths = unique ([0:min(48, n - 1), round(logspace (log10 (49), log10 (n - 1), 60))]);
  lengths = lengths(lengths < n);
  state = seed;
  files = {};
  what = {};
  function value = next (limit)
    % The next number in 0 ... limit - 1.
    state = mod (1103515245 * state + 12345, 2^31);
    value = mod (floor (state / 65536), limit);
  end
  for k = 1:numel (lengths)
    files{end + 1} = write_copy (bytes(1:lengths(k)), folder, numel (files));
    what{end + 1} = sprintf ("cut to %d bytes", lengths(k));
  end
  words = uint8 ([255 255 255 255; 255 255 255 127; 0 0 0 128; 0 0 0 0; 1 0 0 0; 0 16 0 0]);
  for k = 1:count
    copy = bytes;
    if (next (4) > 0)
      at = next (min (n, 1024));
    else
      at = next (n);
    end
    if (next (2) == 0)
      word = words(next (rows (words)) + 1, :);
      at = min (at - mod (at, 2), n - 4);
      copy(at + 1 : at + 4) = word;
      what{end + 1} = sprintf ("bytes %d-%d set to %s", at, at + 3, mat2str (double (word)));
    else
      changes = next (4) + 1;
      for c = 1:changes
        copy(min (n, at + c)) = next (256);
      end
      what{end + 1} = sprintf ("%d bytes from %d changed", changes, at);
    end
    files{end + 1} = write_copy (copy, folder, numel (files));
  end
end

function file = write_copy (bytes, folder, serial)
  file = fullfile (folder, sprintf ("copy%04d", serial));
  fid = fopen (file, "w");
  fwrite (fid, bytes);
  fclose (fid);
end
