// SDL2's WebAudio driver calls these runtime helpers from its inline JavaScript, which does not
// make the linker keep them: this function depends on them and is always kept.
mergeInto(LibraryManager.library, {
  $gemwoodSdlWebDeps__deps: ['$autoResumeAudioContext', '$dynCall'],
  $gemwoodSdlWebDeps: function() {},
});
DEFAULT_LIBRARY_FUNCS_TO_INCLUDE.push('$gemwoodSdlWebDeps');
