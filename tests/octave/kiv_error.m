function err = kiv_error (fn)
  % The error that calling fn raises; fails the test when it raises none.
  try
    fn ();
  catch err
    return;
  end
  error ("kiv_error: the call raised no error");
end
