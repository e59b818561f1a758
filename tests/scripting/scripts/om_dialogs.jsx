alert('Title\nDetails');
var name = prompt('Name?', 'x');
var sure = confirm('Sure?');
var gone = prompt('Again?');
[name, sure, gone === null].join(',');
