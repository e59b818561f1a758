// Scripts reach the document and nothing else: no files, processes or network.
[typeof require, typeof process, typeof XMLHttpRequest, typeof fetch, typeof File, typeof Folder,
 typeof system, typeof $.evalFile, typeof app.system].join(',');
